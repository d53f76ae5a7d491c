#include "fwjob/job_run.h"

#include <algorithm>
#include <utility>

#include "devlib/ovvidhidcls.h"
#include "fwjob/fw_flash.h"
#include "fwjob/job_device.h"
#include "fwjob/job_state.h"
#include "fwjob/progress.h"
#include "platform/clock.h"

namespace fwjob {

namespace {

struct PostedProgress {
  uint32_t code;
  int32_t value;
};

// One device's progress: passed on to the window as it comes, except the final code and what
// follows it, which wait for the job's verdict.
class DeviceRun final : public FwProgressSink {
 public:
  explicit DeviceRun(int index) { result_.index = static_cast<uint8_t>(index); }

  void Post(uint32_t code, int32_t value) override {
    if (tail_.empty()) {
      if (!fwjob_IsFinalCode(code, value)) return fwjob_PostToWindow(code, value);
      result_.finalCode = static_cast<uint8_t>(code);
    }
    tail_.push_back({code, value});
  }

  void Restored(devlib::WriteProtectStep step) { result_.protect = static_cast<uint8_t>(step); }
  const FwDeviceResult& result() const { return result_; }
  const std::vector<PostedProgress>& tail() const { return tail_; }

 private:
  FwDeviceResult result_;
  std::vector<PostedProgress> tail_;
};

void RunOn(const FwJobTarget& target, bool liftWriteProtect, DeviceRun& run) {
  const FwDeviceScope scope(target.index, &run);
  if (!target.worker) return fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
  progressEnabled = true;
  // A lift that fails does not stop the run: the read-back finds a memory that kept nothing.
  if (liftWriteProtect) devlib::ovVidHidCls_Dev_LiftWriteProtect(target.index);
  g_fwWorkers[static_cast<size_t>(*target.worker)]();
  if (liftWriteProtect) run.Restored(devlib::ovVidHidCls_Dev_RestoreWriteProtect(target.index));
}

int32_t ElapsedSince(uint32_t start) {
  const uint32_t now = port::GetTickCount();
  return now > start ? static_cast<int32_t>(now - start) : 0;
}

}  // namespace

void fwjob_RunJob(const FwJobPlan& plan) {
  const uint32_t start = port::GetTickCount();
  std::vector<DeviceRun> runs;
  runs.reserve(plan.targets.size());
  for (const FwJobTarget& target : plan.targets)
    RunOn(target, plan.liftWriteProtect, runs.emplace_back(target.index));
  if (runs.empty()) return;

  for (const DeviceRun& run : runs)
    fwjob_PostToWindow(PROG_DEVICE_RESULT, run.result().Value());
  const auto failed = std::find_if(runs.begin(), runs.end(),
                                   [](const DeviceRun& run) { return !run.result().Validated(); });
  const DeviceRun& shown = failed != runs.end() ? *failed : runs.back();
  for (const PostedProgress& post : shown.tail())
    fwjob_PostToWindow(post.code, post.code == PROG_ELAPSED ? ElapsedSince(start) : post.value);
}

std::shared_ptr<port::Thread> fwjob_LaunchJob(FwJobPlan plan) {
  return fwjob_LaunchThread([plan = std::move(plan)] {
    fwjob_RunJob(plan);
    g_fwJobState.worker.Set(nullptr);
  });
}

}  // namespace fwjob
