#include "emu/emulated_device.h"

#include <cstdio>

#include "emu/bda_front_end.h"
#include "emu/vendor_front_end.h"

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
  } else if (chip_->config().transport == Transport::kUvc ||
             chip_->config().transport == Transport::kUvcVx ||
             chip_->config().transport == Transport::kUvcZekta) {
    uvc_ = std::make_unique<UvcFrontEnd>(*chip_, chip_->config());
  } else if (chip_->config().transport == Transport::kVendor) {
    ks_property_ = std::make_unique<VendorFrontEnd>(*chip_);
  } else if (chip_->config().transport == Transport::kBda) {
    ks_property_ = std::make_unique<BdaFrontEnd>(*chip_);
  }
}

std::string EmulatedDevice::DevicePath(int instance) const {
  char path[128];
  if (config().transport == Transport::kHid) {
    // The interface class GUID of HID devices.
    std::snprintf(path, sizeof path,
                  "\\\\?\\hid#vid_%04x&pid_%04x#emu&%d#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                  config().vid, config().pid, instance);
  } else if (config().transport == Transport::kBda) {
    // The receiver interface (KSCATEGORY_BDA_RECEIVER_COMPONENT).
    std::snprintf(path, sizeof path,
                  "\\\\?\\usb#vid_%04x&pid_%04x#emu&%d#"
                  "{fd0a5af4-b41d-11d2-9c95-00c04f7971e0}\\receiver",
                  config().vid, config().pid, instance);
  } else {
    // The capture interface (KSCATEGORY_CAPTURE) of the USB video function.
    std::snprintf(path, sizeof path,
                  "\\\\?\\usb#vid_%04x&pid_%04x&mi_00#emu&%d#"
                  "{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global",
                  config().vid, config().pid, instance);
  }
  return path;
}

}  // namespace emu
