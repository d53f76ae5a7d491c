#include "fwjob/worker_run.h"
#include "fwjob/workers.h"

// Not written yet.
void BootUploadEepromWorker() {
  FwWorkerRun run;
}

void BootUploadFlashWorker() {
  FwWorkerRun run;
}

void BootUploadFlashRawWorker() {
  FwWorkerRun run;
}
