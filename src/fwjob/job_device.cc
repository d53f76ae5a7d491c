/*
 * Keeps the current device, sink and start tick per thread, so workers running in parallel do not
 * overwrite each other's.
 */
#include "fwjob/job_device.h"

namespace fwjob {

namespace {

thread_local int t_deviceIndex = 0;
thread_local FwProgressSink* t_sink = nullptr;
thread_local uint32_t t_startTick = 0;

}  // namespace

int fwjob_DeviceIndex() {
  return t_deviceIndex;
}

uint32_t& fwjob_StartTick() {
  return t_startTick;
}

FwProgressSink* fwjob_ProgressSink() {
  return t_sink;
}

FwDeviceScope::FwDeviceScope(int index, FwProgressSink* sink)
    : previousIndex_(t_deviceIndex), previousSink_(t_sink) {
  t_deviceIndex = index;
  t_sink = sink;
}

// Must run on the constructing thread; putting the saved pair back lets scopes nest.
FwDeviceScope::~FwDeviceScope() {
  t_deviceIndex = previousIndex_;
  t_sink = previousSink_;
}

}  // namespace fwjob
