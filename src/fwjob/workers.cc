/*
 * Starts job workers on threads that wait at a gate until their handle is in g_fwJobState.worker;
 * a quick worker's closing clear thus comes after the store, not before it.
 */
#include "fwjob/workers.h"

#include <future>
#include <utility>

#include "fwjob/job_state.h"

namespace fwjob {

// Entries follow the order of FwWorker, whose value is the index; a swapped pair would still
// build.
std::array<FwWorkerFn, kFwWorkerCount> g_fwWorkers = {
    &BootDownloadFlashWorker,  &BootDownloadEepromWorker, &FlashSlotDownloadWorker,
    &TwoImageDownloadWorker,   &PageDownloadFlashWorker,  &PageDownloadEepromWorker,
    &BootUploadFlashRawWorker, &BootUploadFlashWorker,    &BootUploadEepromWorker,
    &FlashSlotUploadRawWorker, &FlashSlotUploadWorker,    &TwoImageUploadWorker,
};

std::shared_ptr<port::Thread> fwjob_LaunchThread(std::function<void()> body) {
  auto handleStored = std::make_shared<std::promise<void>>();
  std::shared_future<void> gate = handleStored->get_future().share();
  std::shared_ptr<port::Thread> thread =
      port::StartThread([body = std::move(body), gate]() -> uint32_t {
        gate.wait();
        body();
        return 0;
      });
  if (thread == nullptr) return nullptr;
  g_fwJobState.worker.Set(thread);
  // Must come after Set: this lets body run.
  handleStored->set_value();
  return thread;
}

std::shared_ptr<port::Thread> fwjob_LaunchWorker(FwWorker which) {
  return fwjob_LaunchThread(g_fwWorkers[static_cast<size_t>(which)]);
}

}  // namespace fwjob
