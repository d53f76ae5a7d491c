#include "platform/linux/uvc_enumerate.h"

#include <libudev.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/udev_device.h"
#include "platform/utf8.h"

namespace port {
namespace {

bool Equals(const char* text, const char* expected) {
  return text != nullptr && std::strcmp(text, expected) == 0;
}

// The node and its function, when it is the capture node of a UVC function on USB.
std::optional<UvcCaptureNode> Describe(udev_device* video, std::string* interface_syspath) {
  const char* devnode = udev_device_get_devnode(video);
  // uvcvideo gives each function's capture node index 0 and its metadata node index 1.
  const char* index = udev_device_get_sysattr_value(video, "index");
  if (devnode == nullptr || (index != nullptr && !Equals(index, "0") && !Equals(index, "0\n")))
    return std::nullopt;
  const char* caps = udev_device_get_property_value(video, "ID_V4L_CAPABILITIES");
  if (caps != nullptr && std::strstr(caps, ":capture:") == nullptr) return std::nullopt;
  // Parents are owned by the child: no unref.
  udev_device* interface =
      udev_device_get_parent_with_subsystem_devtype(video, "usb", "usb_interface");
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(video, "usb", "usb_device");
  if (interface == nullptr || usb == nullptr ||
      !Equals(udev_device_get_driver(interface), "uvcvideo")) {
    return std::nullopt;
  }
  const auto vid = ParseUsbHexAttribute(udev_device_get_sysattr_value(usb, "idVendor"));
  const auto pid = ParseUsbHexAttribute(udev_device_get_sysattr_value(usb, "idProduct"));
  const auto number =
      ParseUsbHexAttribute(udev_device_get_sysattr_value(interface, "bInterfaceNumber"));
  const auto configuration =
      ParseDecimalByteAttribute(udev_device_get_sysattr_value(usb, "bConfigurationValue"));
  const char* usb_name = udev_device_get_sysname(usb);
  const char* usb_syspath = udev_device_get_syspath(usb);
  if (!vid || !pid || !number || *number > 0xFF || !configuration || usb_name == nullptr ||
      usb_syspath == nullptr) {
    return std::nullopt;
  }
  UvcCaptureNode node;
  node.devnode = devnode;
  node.descriptors_path = std::string(usb_syspath) + "/descriptors";
  node.configuration = *configuration;
  node.interface_number = static_cast<uint8_t>(*number);
  node.vendor_id = *vid;
  node.product_id = *pid;
  // The USB product string is what Windows shows; V4L2's card name is cut to 31 bytes.
  const char* product = udev_device_get_sysattr_value(usb, "product");
  if (product == nullptr) product = udev_device_get_sysattr_value(video, "name");
  if (product != nullptr) {
    std::string name = product;
    while (!name.empty() && name.back() == '\n')
      name.pop_back();
    node.friendly_name = Utf16FromSysfs(name);
  }
  node.device_path = UvcDevicePath(*vid, *pid, node.interface_number, usb_name);
  if (const char* serial = udev_device_get_sysattr_value(usb, "serial")) {
    node.serial = serial;
    while (!node.serial.empty() && node.serial.back() == '\n')
      node.serial.pop_back();
  }
  *interface_syspath = udev_device_get_syspath(interface);
  return node;
}

}  // namespace

std::optional<uint8_t> ParseDecimalByteAttribute(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' && *end != '\n') return std::nullopt;
  if (value > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(value);
}

std::vector<UvcCaptureNode> EnumerateUvcCaptureNodes() {
  std::vector<UvcCaptureNode> nodes;
  std::vector<std::string> interfaces;
  ForEachUdevDevice("video4linux", [&](udev_device* device) {
    std::string interface;
    std::optional<UvcCaptureNode> node = Describe(device, &interface);
    if (!node) return;
    // One filter per function, however many capture nodes it has.
    if (std::find(interfaces.begin(), interfaces.end(), interface) != interfaces.end()) return;
    interfaces.push_back(interface);
    nodes.push_back(std::move(*node));
  });
  std::stable_sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
    return DeviceNodeNumber(a.devnode) < DeviceNodeNumber(b.devnode);
  });
  return nodes;
}

std::u16string UvcDevicePath(uint16_t vendor_id, uint16_t product_id, uint8_t interface_number,
                             const std::string& usb_device_name) {
  char head[48];
  std::snprintf(head, sizeof head, "\\\\?\\usb#vid_%04x&pid_%04x&mi_%02x#", vendor_id, product_id,
                interface_number);
  // The instance part may hold no separator of the path's own.
  std::string instance = usb_device_name;
  std::replace_if(
      instance.begin(), instance.end(), [](char c) { return c == '#' || c == '\\'; }, '_');
  const std::string path = head + instance + "#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
  return Utf16FromSysfs(path);
}

std::u16string Utf16FromSysfs(const std::string& text) {
  std::u16string out;
  std::string_view rest = text;
  while (!rest.empty()) {
    char32_t code = 0;
    const size_t length = DecodeUtf8(rest, &code);
    if (length == 0) {
      out.push_back(u'\uFFFD');  // one per malformed byte
      rest.remove_prefix(1);
      continue;
    }
    AppendUtf16(out, code);
    rest.remove_prefix(length);
  }
  return out;
}

}  // namespace port
