// The device a worker acts on. A job runs its worker once for each device it targets, inside a
// FwDeviceScope that names the device and takes the device's progress; a worker called alone
// acts on device 0 and posts to the job's window.

#pragma once

#include <cstdint>

#include "fwjob/job_device.h"
#include "fwjob/job_state.h"
#include "platform/clock.h"

namespace fwjob {

// Receives the progress of one device of a job.
class FwProgressSink {
 public:
  virtual void Post(uint32_t code, int32_t value) = 0;

 protected:
  ~FwProgressSink() = default;
};

// The table index the current thread's worker acts on.
int fwjob_DeviceIndex();
// Where the current thread's progress goes; null: the job's window.
FwProgressSink* fwjob_ProgressSink();

class FwDeviceScope {
 public:
  FwDeviceScope(int index, FwProgressSink* sink);
  ~FwDeviceScope();
  FwDeviceScope(const FwDeviceScope&) = delete;
  FwDeviceScope& operator=(const FwDeviceScope&) = delete;

 private:
  const int previousIndex_;
  FwProgressSink* const previousSink_;
};

// What every worker does at its start and on every way out.

// The tick count at the start of the calling thread's worker (each device of a gang has its own).
uint32_t& fwjob_StartTick();

// Marks the worker's start and, when it goes out of scope on any path, clears
// g_fwJobState.worker: declare it first in a worker so it is the last thing to go. A worker run
// for one device of a job (inside a device scope with a sink) leaves that to the job.
class FwWorkerRun {
 public:
  FwWorkerRun() { fwjob_StartTick() = port::GetTickCount(); }
  ~FwWorkerRun() {
    if (fwjob_ProgressSink() == nullptr) g_fwJobState.worker.Set(nullptr);
  }
  FwWorkerRun(const FwWorkerRun&) = delete;
  FwWorkerRun& operator=(const FwWorkerRun&) = delete;
};

// Milliseconds since the worker's start; 0 when the tick count is not past it (it wrapped).
inline int32_t fwjob_ElapsedMs() {
  const uint32_t now = port::GetTickCount();
  const uint32_t start = fwjob_StartTick();
  return now > start ? static_cast<int32_t>(now - start) : 0;
}

}  // namespace fwjob
