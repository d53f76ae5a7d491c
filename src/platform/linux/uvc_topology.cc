#include "platform/linux/uvc_topology.h"

#include <linux/usb/ch9.h>
#include <linux/usb/video.h>

#include <algorithm>
#include <array>

#include "platform/ks.h"

namespace port {
namespace {

constexpr uint8_t kClassVideo = 0x0E;
constexpr uint8_t kSubclassVideoControl = 0x01;
constexpr uint16_t kTerminalCamera = 0x0201;
constexpr uint16_t kTerminalStreaming = 0x0101;
constexpr uint8_t kVcEncodingUnit = 0x07;  // UVC 1.5

uint16_t Le16(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint16_t>(d[at] | d[at + 1] << 8);
}

// The shortest each entity's descriptor may be; 0 for subtypes that are no entity.
size_t MinimumLength(uint8_t subtype) {
  switch (subtype) {
    case UVC_VC_INPUT_TERMINAL:
      return 8;
    case UVC_VC_OUTPUT_TERMINAL:
      return 9;
    case UVC_VC_SELECTOR_UNIT:
      return 5;
    case UVC_VC_PROCESSING_UNIT:
      return 8;
    case UVC_VC_EXTENSION_UNIT:
      return 24;
    case kVcEncodingUnit:
      return 13;
    default:
      return 0;
  }
}

// An entity descriptor's node, or an error text.
std::optional<UvcNode> Entity(std::span<const uint8_t> d, std::string* error) {
  UvcNode node{d[2], d[3], {}, {}};
  switch (node.subtype) {
    case UVC_VC_INPUT_TERMINAL:
      if (Le16(d, 4) == kTerminalCamera) node.type = kNodeTypeVideoCameraTerminal;
      break;
    case UVC_VC_OUTPUT_TERMINAL:
      if (Le16(d, 4) == kTerminalStreaming) node.type = kNodeTypeVideoStreaming;
      break;
    case UVC_VC_SELECTOR_UNIT:
      if (d.size() < 5u + d[4]) {
        *error = "selector unit shorter than its pins";
        return std::nullopt;
      }
      node.type = kNodeTypeVideoSelector;
      break;
    case UVC_VC_PROCESSING_UNIT:
      node.type = kNodeTypeVideoProcessing;
      break;
    case UVC_VC_EXTENSION_UNIT: {
      // bNrInPins at 21, then the pins, bControlSize, the controls and iExtension.
      const size_t pins = d[21];
      if (d.size() < 24 + pins || d.size() < 24 + pins + d[22 + pins]) {
        *error = "extension unit shorter than its pins and controls";
        return std::nullopt;
      }
      std::array<uint8_t, 16> guid{};
      std::copy_n(d.begin() + 4, guid.size(), guid.begin());
      node.extension_code = Guid::FromBytes(guid);
      node.type = kNodeTypeDevSpecific;
      break;
    }
    default:
      break;
  }
  if (node.id == 0) {
    *error = "entity with ID 0";
    return std::nullopt;
  }
  return node;
}

}  // namespace

UvcTopology ParseUvcTopology(std::span<const uint8_t> descriptors, uint8_t configuration_value,
                             uint8_t interface_number) {
  UvcTopology result;
  auto fail = [&](std::string why) {
    result.nodes.clear();
    result.error = std::move(why);
    return result;
  };
  bool in_configuration = false;
  bool in_interface = false;
  bool found = false;
  size_t at = 0;
  while (at < descriptors.size()) {
    if (descriptors.size() - at < 2) return fail("descriptor header cut off");
    const size_t length = descriptors[at];
    if (length < 2) return fail("descriptor shorter than its header");
    if (length > descriptors.size() - at) return fail("descriptor runs past the end");
    const auto d = descriptors.subspan(at, length);
    at += length;
    const uint8_t type = d[1];
    if (type == USB_DT_CONFIG) {
      if (length < USB_DT_CONFIG_SIZE) return fail("configuration descriptor too short");
      in_configuration = d[5] == configuration_value;
      in_interface = false;
    } else if (type == USB_DT_INTERFACE) {
      if (length < USB_DT_INTERFACE_SIZE) return fail("interface descriptor too short");
      // Alternate settings of the VideoControl interface repeat no entities.
      in_interface = in_configuration && d[2] == interface_number && d[3] == 0 &&
                     d[5] == kClassVideo && d[6] == kSubclassVideoControl;
      found = found || in_interface;
    } else if (in_interface && type == USB_DT_CS_INTERFACE && length >= 3) {
      const size_t minimum = MinimumLength(d[2]);
      if (minimum == 0) continue;
      if (length < minimum) return fail("entity descriptor too short");
      std::optional<UvcNode> node = Entity(d, &result.error);
      if (!node) return fail(result.error);
      const bool taken = std::any_of(result.nodes.begin(), result.nodes.end(),
                                     [&](const UvcNode& n) { return n.id == node->id; });
      if (taken) return fail("two entities with ID " + std::to_string(node->id));
      result.nodes.push_back(*node);
    }
  }
  if (!found) return fail("no VideoControl interface " + std::to_string(interface_number));
  return result;
}

}  // namespace port
