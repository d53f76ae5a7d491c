#include "platform/linux/hidraw_enumerate.h"

#include <libudev.h>

#include <algorithm>

#include "platform/linux/udev_device.h"

namespace port {
namespace {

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

}  // namespace

std::vector<HidrawNode> EnumerateHidrawNodes() {
  std::vector<HidrawNode> nodes;
  ForEachUdevDevice("hidraw", [&](udev_device* device) {
    if (std::optional<HidrawNode> node = Describe(device)) nodes.push_back(*node);
  });
  std::stable_sort(nodes.begin(), nodes.end(), [](const HidrawNode& a, const HidrawNode& b) {
    return DeviceNodeNumber(a.devnode) < DeviceNodeNumber(b.devnode);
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
