// The hidraw nodes of USB HID interfaces, found through udev.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace port {

struct HidrawNode {
  std::string devnode;  // /dev/hidrawN
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t version_number = 0;  // the USB device's bcdDevice
};

// Sorted by node number, so that the order stays the same while nothing is plugged or unplugged.
// Nodes of other buses (Bluetooth, I2C, virtual) are left out.
std::vector<HidrawNode> EnumerateHidrawNodes();

// The node of that path, when it is a USB one that is present.
std::optional<HidrawNode> FindHidrawNode(std::string_view devnode);

}  // namespace port
