// What every worker does at its start and on every way out.
#pragma once

#include <cstdint>

#include "fwjob/job_device.h"
#include "fwjob/job_state.h"
#include "platform/clock.h"

// Marks the worker's start (startTick) and, when it goes out of scope on any path, clears
// g_fwJobState.worker: declare it first in a worker so it is the last thing to go. A worker run
// for one device of a job (inside a device scope with a sink) leaves that to the job.
class FwWorkerRun {
 public:
  FwWorkerRun() { g_fwJobState.startTick = port::GetTickCount(); }
  ~FwWorkerRun() {
    if (fwjob_ProgressSink() == nullptr) g_fwJobState.worker.Set(nullptr);
  }
  FwWorkerRun(const FwWorkerRun&) = delete;
  FwWorkerRun& operator=(const FwWorkerRun&) = delete;
};

// Milliseconds since startTick; 0 when the tick count is not past it (it wrapped).
inline int32_t fwjob_ElapsedMs() {
  const uint32_t now = port::GetTickCount();
  const uint32_t start = g_fwJobState.startTick;
  return now > start ? static_cast<int32_t>(now - start) : 0;
}
