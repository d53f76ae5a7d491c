// The one process-wide job state: what a start operation hands to its worker, and the device
// connection the dialog opens and closes.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "fwjob/crc32.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace fwjob {

inline constexpr size_t kFwjobPathChars = 512;

// The running worker's handle. The worker clears it from its own thread while the user-interface
// thread tests it, hence the lock.
class FwWorkerSlot {
 public:
  std::shared_ptr<port::Thread> Get() const {
    std::lock_guard lock(mutex_);
    return thread_;
  }
  void Set(std::shared_ptr<port::Thread> thread) {
    std::lock_guard lock(mutex_);
    thread_ = std::move(thread);
  }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<port::Thread> thread_;
};

struct FwJobState {
  // Owned for the life of the process and never reallocated; upload workers read into it too.
  std::array<uint8_t, kFwjobImageMaxBytes> image{};
  int32_t imageSize = 0;
  // The imageSize bytes a start operation loaded (never more than the buffer).
  std::span<const uint8_t> LoadedImage() const {
    const auto size = static_cast<size_t>(std::clamp<int32_t>(imageSize, 0, kFwjobImageMaxBytes));
    return {image.data(), size};
  }
  // Receiver of progress messages; progress is dropped while it is null. A start operation may
  // set it while a worker still posts, hence atomic.
  std::atomic<port::Window*> notifyWnd{nullptr};
  FwWorkerSlot worker;

  uint8_t layout = 0;
  uint8_t deviceSetting = 0;
  uint8_t flashSlot = 0;
  uint8_t flashConfig = 0;
  uint8_t flashConfig2 = 0;
  uint8_t flashSmallSlots = 0;  // bit 3 of flashConfig
  uint8_t singleImage = 0;      // file 0 already holds a combined image
  uint32_t eraseWholeChip = 0;
  std::array<uint8_t, 16> twoImageHeader{};

  uint32_t uploadAddress = 0;
  uint32_t uploadSize = 0;
  std::array<char, kFwjobPathChars> uploadPath{};
  std::array<char, kFwjobPathChars> downloadPath{};
  uint8_t uploadFlag = 0;

  // The device connection.
  uint8_t g_device = 0;
  int deviceCount = 0;
};

extern FwJobState g_fwJobState;

// Back to the program-start state. Tests only; no worker may be running.
void ResetFwJobStateForTest();

}  // namespace fwjob
