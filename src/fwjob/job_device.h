// The device a worker acts on. A job runs its worker once for each device it targets, inside a
// FwDeviceScope that names the device and takes the device's progress; a worker called alone
// acts on device 0 and posts to the job's window.
#pragma once

#include <cstdint>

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
