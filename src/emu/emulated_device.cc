#include "emu/emulated_device.h"

#include <cstdio>

namespace emu {

std::shared_ptr<EmulatedDevice> EmulatedDevice::Create(const DeviceConfig& config,
                                                       port::VirtualClock* clock,
                                                       std::string* error) {
  auto chip = Chip::Create(config, clock, error);
  if (!chip) return nullptr;
  return std::make_shared<EmulatedDevice>(Key{}, std::move(chip));
}

EmulatedDevice::EmulatedDevice(Key, std::unique_ptr<Chip> chip) : chip_(std::move(chip)) {
  if (chip_->config().transport == Transport::kHid) {
    hid_ = std::make_unique<HidFrontEnd>(*chip_, chip_->config());
  }
}

std::string EmulatedDevice::DevicePath(int instance) const {
  // The interface class GUID of HID devices; other transports get theirs with their front ends.
  char path[128];
  std::snprintf(path, sizeof path,
                "\\\\?\\hid#vid_%04x&pid_%04x#emu&%d#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                config().vid, config().pid, instance);
  return path;
}

}  // namespace emu
