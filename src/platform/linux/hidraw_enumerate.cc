#include "platform/linux/hidraw_enumerate.h"

#include <libudev.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace port {
namespace {

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// The node's identity from the USB device it belongs to; nullopt when it is not on USB.
std::optional<HidrawNode> Describe(udev_device* hidraw) {
  const char* devnode = udev_device_get_devnode(hidraw);
  // The parent is owned by the child: no unref.
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
  if (devnode == nullptr || usb == nullptr) return std::nullopt;
  const auto vid = ParseUsbHexAttribute(udev_device_get_sysattr_value(usb, "idVendor"));
  const auto pid = ParseUsbHexAttribute(udev_device_get_sysattr_value(usb, "idProduct"));
  const auto bcd = ParseUsbHexAttribute(udev_device_get_sysattr_value(usb, "bcdDevice"));
  if (!vid || !pid) return std::nullopt;
  return HidrawNode{devnode, *vid, *pid, bcd.value_or(0)};
}

// hidraw10 after hidraw9.
unsigned long NodeNumber(const std::string& devnode) {
  const size_t digits = devnode.find_last_not_of("0123456789") + 1;
  return std::strtoul(devnode.c_str() + digits, nullptr, 10);
}

}  // namespace

std::optional<uint16_t> ParseUsbHexAttribute(const char* text) {
  if (text == nullptr) return std::nullopt;
  const size_t length = std::strlen(text);
  if (length == 0 || length > 4) return std::nullopt;
  uint16_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = static_cast<uint16_t>(value << 4 | digit);
  }
  return value;
}

std::vector<HidrawNode> EnumerateHidrawNodes() {
  std::vector<HidrawNode> nodes;
  UdevPtr<udev> context(udev_new());
  if (!context) return nodes;
  UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
  if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw") < 0 ||
      udev_enumerate_scan_devices(enumerate.get()) < 0) {
    return nodes;
  }
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    UdevPtr<udev_device> device(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    if (!device) continue;
    if (std::optional<HidrawNode> node = Describe(device.get())) nodes.push_back(*node);
  }
  std::stable_sort(nodes.begin(), nodes.end(), [](const HidrawNode& a, const HidrawNode& b) {
    return NodeNumber(a.devnode) < NodeNumber(b.devnode);
  });
  return nodes;
}

std::optional<HidrawNode> FindHidrawNode(std::string_view devnode) {
  for (HidrawNode& node : EnumerateHidrawNodes()) {
    if (node.devnode == devnode) return std::move(node);
  }
  return std::nullopt;
}

}  // namespace port
