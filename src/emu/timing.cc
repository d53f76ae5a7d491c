#include "emu/timing.h"

#include <thread>

namespace emu {

uint32_t TransferLatencyUs(TimingProfile profile) {
  switch (profile) {
    case TimingProfile::kUsbFs:
      return 1000;
    case TimingProfile::kUsbHs:
      return 125;
    case TimingProfile::kFast:
    default:
      return 10;
  }
}

Timing::Timing(TimingProfile profile, bool realtime, port::VirtualClock* clock)
    : latency_us_(TransferLatencyUs(profile)),
      realtime_(realtime),
      own_clock_(clock == nullptr ? std::make_unique<port::VirtualClock>() : nullptr),
      clock_(clock != nullptr ? clock : own_clock_.get()),
      start_(std::chrono::steady_clock::now()) {}

uint64_t Timing::NowUs() const {
  if (!realtime_) return clock_->ElapsedUs();
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

void Timing::Transfer() {
  if (realtime_) {
    std::this_thread::sleep_for(std::chrono::microseconds(latency_us_));
  } else {
    clock_->Advance(latency_us_);
  }
}

}  // namespace emu
