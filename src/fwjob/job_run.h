// How a started job runs: its worker once for each device it targets, every device on a thread
// of its own at the same time, each device's write protection lifted before its run and restored
// after it on every path; then, once all have ended, one PROG_DEVICE_RESULT per device in table
// order and the job's verdict. A device that fails is left behind with its NG and the others run
// on, so one bad unit does not cost a line the good ones. While a gang runs, the window follows
// the progress of its slowest device.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "fwjob/workers.h"
#include "platform/thread.h"

namespace fwjob {

struct FwJobTarget {
  int index = 0;
  // None: the device cannot be served (its boot source could not be read); it ends with
  // PROG_ACCESS_FAIL and nothing is written to it.
  std::optional<FwWorker> worker;
};

struct FwJobPlan {
  std::vector<FwJobTarget> targets;
  bool liftWriteProtect = false;  // the job writes the boot memory
};

// The verdict the job's window sees: the first device that did not validate, else the last
// device, posts its final code and what followed it; PROG_ELAPSED then carries the whole job's
// time.
void fwjob_RunJob(const FwJobPlan& plan);

// Starts fwjob_RunJob on a new thread, its handle in g_fwJobState.worker before the job runs
// (cleared when it ends). Null, and worker untouched, when the thread cannot be created.
std::shared_ptr<port::Thread> fwjob_LaunchJob(FwJobPlan plan);

}  // namespace fwjob
