#include "emu/usb_bus.h"

#include <map>

namespace emu {

std::shared_ptr<UsbBus> UsbBus::Named(const std::string& name, uint32_t per_frame) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<UsbBus>> buses;
  std::lock_guard lock(mutex);
  std::weak_ptr<UsbBus>& slot = buses[name];
  std::shared_ptr<UsbBus> bus = slot.lock();
  if (!bus) {
    bus = std::make_shared<UsbBus>(per_frame);
    slot = bus;
  }
  return bus;
}

void UsbBus::Join() {
  std::lock_guard lock(mutex_);
  ++devices_;
}

void UsbBus::Leave() {
  std::lock_guard lock(mutex_);
  if (devices_ > 0) --devices_;
}

uint64_t UsbBus::TurnUs() const {
  std::lock_guard lock(mutex_);
  return kFrameUs * devices_ / per_frame_;
}

}  // namespace emu
