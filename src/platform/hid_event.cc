#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/hid.h"

namespace port {
namespace {

class LocalHidEvent final : public HidEvent {
 public:
  explicit LocalHidEvent(bool signalled) : signalled_(signalled) {}

  void Set() override {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    changed_.notify_all();
  }
  void Reset() override {
    std::lock_guard lock(mutex_);
    signalled_ = false;
  }
  bool Wait(uint32_t timeout_ms) override {
    std::unique_lock lock(mutex_);
    if (timeout_ms == kInfinite) {
      changed_.wait(lock, [this] { return signalled_; });
      return true;
    }
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [this] { return signalled_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_;
};

}  // namespace

std::unique_ptr<HidEvent> MakeLocalHidEvent(bool signalled) {
  return std::make_unique<LocalHidEvent>(signalled);
}

}  // namespace port
