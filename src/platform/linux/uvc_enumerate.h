// The video capture devices of UVC functions, found through udev: one per USB interface, with
// what the KS port shows of them (a friendly name, a Windows-style device path) and what binding
// its filter needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace port {

struct UvcCaptureNode {
  std::string devnode;           // /dev/videoN, the capture node of the function
  std::string descriptors_path;  // the USB device's raw descriptors in sysfs
  uint8_t configuration = 0;     // the active bConfigurationValue
  uint8_t interface_number = 0;  // the VideoControl interface
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  std::optional<std::u16string> friendly_name;
  std::u16string device_path;
  std::string serial;  // the USB device's serial number string; empty when it has none
};

// Sorted by node number, so that the order stays the same while nothing is plugged or unplugged.
std::vector<UvcCaptureNode> EnumerateUvcCaptureNodes();

// A decimal byte sysfs attribute such as bConfigurationValue, with or without its newline;
// nullopt when it is missing, malformed or past 255.
std::optional<uint8_t> ParseDecimalByteAttribute(const char* text);

// "\\?\usb#vid_046d&pid_0825&mi_00#1-2.3#{65e8773d-...}\global": the capture interface path as
// Windows shows it, so that the VID/PID and vendor checks read it alike. The USB device's sysfs
// name (its port) stands in for Windows' instance id: stable while it stays in that port.
std::u16string UvcDevicePath(uint16_t vendor_id, uint16_t product_id, uint8_t interface_number,
                             const std::string& usb_device_name);

// The sysfs strings (UTF-8) as UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf16FromSysfs(const std::string& text);

}  // namespace port
