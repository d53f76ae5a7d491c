#include "fwjob/worker_run.h"
#include "fwjob/workers.h"

// Not written yet.
void FlashSlotUploadWorker() {
  FwWorkerRun run;
}

void FlashSlotUploadRawWorker() {
  FwWorkerRun run;
}
