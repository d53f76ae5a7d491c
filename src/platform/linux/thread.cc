#include "platform/thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace port {
namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFF;

// Shared by the handle and the running thread, so either may outlive the other.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable ended_cv;
  bool ended = false;
  uint32_t exit_code = kStillActive;
};

class LinuxThread final : public Thread {
 public:
  explicit LinuxThread(std::shared_ptr<ThreadState> state) : state_(std::move(state)) {}

  uint32_t ExitCode() const override {
    std::lock_guard lock(state_->mutex);
    return state_->exit_code;
  }

  bool Wait(uint32_t timeout_ms) override {
    std::unique_lock lock(state_->mutex);
    const auto ended = [this] { return state_->ended; };
    if (timeout_ms == kInfinite) {
      state_->ended_cv.wait(lock, ended);
      return true;
    }
    return state_->ended_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ended);
  }

 private:
  std::shared_ptr<ThreadState> state_;
};

}  // namespace

std::shared_ptr<Thread> StartThread(std::function<uint32_t()> fn) {
  if (!fn) return nullptr;
  auto state = std::make_shared<ThreadState>();
  try {
    std::thread([state, fn = std::move(fn)] {
      const uint32_t code = fn();
      {
        std::lock_guard lock(state->mutex);
        state->exit_code = code;
        state->ended = true;
      }
      state->ended_cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // The only way std::thread reports that no thread could be made.
    return nullptr;
  }
  return std::make_shared<LinuxThread>(std::move(state));
}

}  // namespace port
