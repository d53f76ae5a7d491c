#include "fwjob/workers.h"

#include <future>

#include "fwjob/job_state.h"

std::array<FwWorkerFn, kFwWorkerCount> g_fwWorkers = {
    &BootDownloadFlashWorker,  &BootDownloadEepromWorker, &FlashSlotDownloadWorker,
    &TwoImageDownloadWorker,   &PageDownloadFlashWorker,  &PageDownloadEepromWorker,
    &BootUploadFlashRawWorker, &BootUploadFlashWorker,    &BootUploadEepromWorker,
    &FlashSlotUploadRawWorker, &FlashSlotUploadWorker,    &TwoImageUploadWorker,
};

std::shared_ptr<port::Thread> fwjob_LaunchWorker(FwWorker which) {
  const FwWorkerFn fn = g_fwWorkers[static_cast<size_t>(which)];
  auto handleStored = std::make_shared<std::promise<void>>();
  std::shared_future<void> gate = handleStored->get_future().share();
  std::shared_ptr<port::Thread> thread = port::StartThread([fn, gate]() -> uint32_t {
    gate.wait();
    fn();
    return 0;
  });
  if (thread == nullptr) return nullptr;
  g_fwJobState.worker.Set(thread);
  handleStored->set_value();
  return thread;
}
