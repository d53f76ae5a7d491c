#include "fwjob/worker_run.h"
#include "fwjob/workers.h"

// Not written yet.
void BootDownloadFlashWorker() {
  FwWorkerRun run;
}

void PageDownloadFlashWorker() {
  FwWorkerRun run;
}
