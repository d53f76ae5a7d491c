// A full-speed USB bus that several emulated devices share, as behind one hub on one host port.
// Each 1 ms frame carries at most a set number of control transfers, which the host shares out
// among the devices on the bus in turn: with n devices and k transfers per frame, a device gets
// a transfer every n/k ms at most. Devices without a bus each have a port of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace emu {

class UsbBus {
 public:
  static constexpr uint64_t kFrameUs = 1000;

  explicit UsbBus(uint32_t per_frame) : per_frame_(per_frame == 0 ? 1 : per_frame) {}

  // The bus of that name, made by its first device (whose frame size it keeps) and shared by
  // every device that names it while one of them lives.
  static std::shared_ptr<UsbBus> Named(const std::string& name, uint32_t per_frame);

  // A device joins the bus when it is made and leaves when it goes.
  void Join();
  void Leave();
  // The shortest time between two transfers of one device, given the devices on the bus.
  uint64_t TurnUs() const;

 private:
  const uint32_t per_frame_;
  mutable std::mutex mutex_;
  uint32_t devices_ = 0;
};

}  // namespace emu
