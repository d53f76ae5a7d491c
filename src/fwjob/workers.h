// The worker threads a start operation can launch, as one table so that a start operation only
// chooses an entry. A worker takes everything from g_fwJobState, posts its progress and, as its
// last action, clears g_fwJobState.worker.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/thread.h"

namespace fwjob {

enum class FwWorker : uint8_t {
  BootDownloadFlash,
  BootDownloadEeprom,
  FlashSlotDownload,
  TwoImageDownload,
  PageDownloadFlash,
  PageDownloadEeprom,
  BootUploadFlashRaw,
  BootUploadFlash,
  BootUploadEeprom,
  FlashSlotUploadRaw,
  FlashSlotUpload,
  TwoImageUpload,
};
inline constexpr size_t kFwWorkerCount = static_cast<size_t>(FwWorker::TwoImageUpload) + 1;

using FwWorkerFn = void (*)();

// The workers. Each takes its inputs from g_fwJobState and clears g_fwJobState.worker last.
void BootDownloadFlashWorker();
void BootDownloadEepromWorker();
void FlashSlotDownloadWorker();
void TwoImageDownloadWorker();
void PageDownloadFlashWorker();
void PageDownloadEepromWorker();
void BootUploadFlashRawWorker();
void BootUploadFlashWorker();
void BootUploadEepromWorker();
void FlashSlotUploadRawWorker();
void FlashSlotUploadWorker();
void TwoImageUploadWorker();

// Indexed by FwWorker. Tests may replace entries.
extern std::array<FwWorkerFn, kFwWorkerCount> g_fwWorkers;

// Starts body on a new thread and stores its handle in g_fwJobState.worker before body runs.
// Null (and worker untouched) when the thread cannot be created.
std::shared_ptr<port::Thread> fwjob_LaunchThread(std::function<void()> body);

// Starts the worker on a new thread and stores its handle in g_fwJobState.worker before the
// worker runs, so that a worker ending at once cannot leave a stale handle behind. Null (and
// worker untouched) when the thread cannot be created.
std::shared_ptr<port::Thread> fwjob_LaunchWorker(FwWorker which);

}  // namespace fwjob
