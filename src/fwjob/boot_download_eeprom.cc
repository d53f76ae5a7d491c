#include "fwjob/worker_run.h"
#include "fwjob/workers.h"

// Not written yet.
void BootDownloadEepromWorker() {
  FwWorkerRun run;
}

void PageDownloadEepromWorker() {
  FwWorkerRun run;
}
