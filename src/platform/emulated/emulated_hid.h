// The HID port over the emulator: the HID bridges plugged into a device registry, each reached
// through its HID front end.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "emu/device_registry.h"
#include "platform/hid.h"

namespace port {

class EmulatedHidBackend final : public HidBackend {
 public:
  explicit EmulatedHidBackend(emu::DeviceRegistry& registry = emu::Registry())
      : registry_(registry) {}

  // The present HID bridges' paths, in attach order.
  std::vector<std::string> Enumerate() override;
  // A device that leaves (fault or detach) afterwards fails every call of its handle.
  std::unique_ptr<HidDevice> Open(std::string_view path, HidOpenFlags flags) override;

 private:
  emu::DeviceRegistry& registry_;
};

}  // namespace port
