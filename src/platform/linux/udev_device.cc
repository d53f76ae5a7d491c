#include "platform/linux/udev_device.h"

#include <libudev.h>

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

}  // namespace

void ForEachUdevDevice(const char* subsystem, const std::function<void(udev_device*)>& visit) {
  UdevPtr<udev> context(udev_new());
  if (!context) return;
  UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
  if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), subsystem) < 0 ||
      udev_enumerate_scan_devices(enumerate.get()) < 0) {
    return;
  }
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    UdevPtr<udev_device> device(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    if (device) visit(device.get());
  }
}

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

unsigned long DeviceNodeNumber(const std::string& devnode) {
  const size_t digits = devnode.find_last_not_of("0123456789") + 1;
  return std::strtoul(devnode.c_str() + digits, nullptr, 10);
}

}  // namespace port
