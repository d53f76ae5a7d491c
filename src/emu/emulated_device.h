// One emulated bridge device: its chip and the front end of its transport.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "emu/chip.h"
#include "emu/device_config.h"
#include "emu/hid_front_end.h"
#include "emu/ks_front_end.h"
#include "emu/uvc_front_end.h"
#include "platform/virtual_clock.h"

namespace emu {

class EmulatedDevice {
  struct Key {
    explicit Key() = default;
  };

 public:
  // Null with *error when the chip's memory images are refused.
  static std::shared_ptr<EmulatedDevice> Create(const DeviceConfig& config,
                                                port::VirtualClock* clock, std::string* error);
  EmulatedDevice(Key, std::unique_ptr<Chip> chip);

  const DeviceConfig& config() const { return chip_->config(); }
  Chip& chip() { return *chip_; }
  // The HID front end; null unless the transport is hid.
  HidFrontEnd* hid() { return hid_.get(); }
  // The UVC front end; null unless the transport is uvc, uvc-vx or uvc-zekta.
  UvcFrontEnd* uvc() { return uvc_.get(); }
  // The property-set front end of a vendor or bda device; null for the other transports.
  KsPropertyFrontEnd* ks_property() { return ks_property_.get(); }

  bool Present() const { return chip_->Present(); }
  // What a request that finds the device gone costs: its time on the bus, as on a real host,
  // so a retry loop cannot spin through millions of free failures.
  void FailedTransfer() { chip_->timing().Transfer(); }
  uint64_t TransferCount() const { return chip_->TransferCount(); }
  bool SaveState(std::string* error) { return chip_->SaveState(error); }

  // A Windows-style interface path carrying the VID and PID, unique per instance number: a HID
  // interface, a video capture device's interface or a BDA receiver's.
  std::string DevicePath(int instance) const;

 private:
  std::unique_ptr<Chip> chip_;
  std::unique_ptr<HidFrontEnd> hid_;
  std::unique_ptr<UvcFrontEnd> uvc_;
  std::unique_ptr<KsPropertyFrontEnd> ks_property_;
};

}  // namespace emu
