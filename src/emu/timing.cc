#include "emu/timing.h"

#include <algorithm>
#include <thread>
#include <utility>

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

Timing::Timing(TimingProfile profile, bool realtime, port::VirtualClock* clock,
               std::shared_ptr<UsbBus> bus)
    : latency_us_(TransferLatencyUs(profile)),
      realtime_(realtime),
      own_clock_(clock == nullptr ? std::make_unique<port::VirtualClock>() : nullptr),
      clock_(clock != nullptr ? clock : own_clock_.get()),
      bus_(std::move(bus)),
      start_(std::chrono::steady_clock::now()) {
  if (bus_) bus_->Join();
}

Timing::~Timing() {
  if (bus_) bus_->Leave();
}

uint64_t Timing::NowUs() const {
  if (!realtime_) return clock_->ElapsedUs();
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

void Timing::Transfer() {
  if (realtime_) {
    std::this_thread::sleep_for(std::chrono::microseconds(latency_us_));
    return;
  }
  const uint64_t start = std::max(clock_->ElapsedUs(), free_at_us_);
  free_at_us_ = start + (bus_ ? std::max<uint64_t>(latency_us_, bus_->TurnUs()) : latency_us_);
  clock_->AdvanceTo(free_at_us_);
}

}  // namespace emu
