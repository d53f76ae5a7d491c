#include "fwjob/worker_run.h"
#include "fwjob/workers.h"

// Not written yet.
void TwoImageUploadWorker() {
  FwWorkerRun run;
}
