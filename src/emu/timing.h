// Device time and what each transfer costs. Normally the program runs on a virtual clock that the
// transfers advance; `realtime` makes the latency a real sleep and device time the steady clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "emu/device_config.h"
#include "emu/usb_bus.h"
#include "platform/virtual_clock.h"

namespace emu {

uint32_t TransferLatencyUs(TimingProfile profile);

class Timing {
 public:
  // clock: the program's virtual clock, shared with the host side; null gives the device a
  // private one (tests). Unused when realtime. bus: shared with other devices, or null.
  Timing(TimingProfile profile, bool realtime, port::VirtualClock* clock,
         std::shared_ptr<UsbBus> bus = nullptr);
  ~Timing();
  Timing(const Timing&) = delete;
  Timing& operator=(const Timing&) = delete;

  // Microseconds of device time since an arbitrary start.
  uint64_t NowUs() const;
  // Charges one transfer's latency. A device serves one transfer at a time: on the virtual
  // clock, a transfer starts once the device's last one has ended, lasts at least the device's
  // turn on a shared bus, and moves the calling thread's time on to its end.
  void Transfer();

  uint32_t latency_us() const { return latency_us_; }
  bool realtime() const { return realtime_; }

 private:
  const uint32_t latency_us_;
  const bool realtime_;
  std::unique_ptr<port::VirtualClock> own_clock_;
  port::VirtualClock* clock_;
  const std::shared_ptr<UsbBus> bus_;
  uint64_t free_at_us_ = 0;  // the end of the last transfer
  const std::chrono::steady_clock::time_point start_;
};

}  // namespace emu
