#include "fwjob/job_run.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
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

// The progress of a gang as the window shows it: the slowest device still running, the one that
// decides when the line is done. Every device goes through the same stages, so the window sees
// each stage message once, as from one device, and a position never goes back: the device shown
// next is the slowest, never behind what was shown.
class GangProgress {
 public:
  explicit GangProgress(size_t devices) : devices_(devices) {}

  void Post(size_t device, uint32_t code, int32_t value) {
    const std::lock_guard lock(mutex_);
    Device& d = devices_[device];
    if (fwjob_IsPositionCode(code)) {
      d.position = PostedProgress{code, value};
    } else {
      d.stages.push_back({code, value});
      d.position.reset();
    }
    Show();
  }

  void Finished(size_t device) {
    const std::lock_guard lock(mutex_);
    devices_[device].running = false;
    Show();
  }

 private:
  struct Device {
    bool running = true;
    std::vector<PostedProgress> stages;      // every message but positions, in order
    std::optional<PostedProgress> position;  // the last one, within the last stage
  };

  static bool Behind(const Device& a, const Device& b) {
    const int32_t at = a.position ? a.position->value : -1;
    const int32_t bAt = b.position ? b.position->value : -1;
    return a.stages.size() < b.stages.size() || (a.stages.size() == b.stages.size() && at < bAt);
  }

  // Brings the window up to the slowest running device.
  void Show() {
    const Device* slowest = nullptr;
    for (const Device& d : devices_) {
      if (d.running && (slowest == nullptr || Behind(d, *slowest))) slowest = &d;
    }
    if (slowest == nullptr) return;
    for (; shownStages_ < slowest->stages.size(); ++shownStages_) {
      fwjob_PostToWindow(slowest->stages[shownStages_].code, slowest->stages[shownStages_].value);
      shownPosition_.reset();
    }
    if (slowest->position &&
        (!shownPosition_ || shownPosition_->value < slowest->position->value)) {
      shownPosition_ = slowest->position;
      fwjob_PostToWindow(shownPosition_->code, shownPosition_->value);
    }
  }

  std::mutex mutex_;
  std::vector<Device> devices_;
  size_t shownStages_ = 0;
  std::optional<PostedProgress> shownPosition_;
};

// One device's progress: passed on as it comes (through the gang's view when the job has
// several devices), except the final code and what follows it, which wait for the job's verdict.
class DeviceRun final : public FwProgressSink {
 public:
  DeviceRun(int index, size_t slot, GangProgress* gang) : slot_(slot), gang_(gang) {
    result_.index = static_cast<uint8_t>(index);
  }

  void Post(uint32_t code, int32_t value) override {
    if (tail_.empty()) {
      if (!fwjob_IsFinalCode(code, value)) {
        if (gang_ == nullptr) return fwjob_PostToWindow(code, value);
        return gang_->Post(slot_, code, value);
      }
      result_.finalCode = static_cast<uint8_t>(code);
      if (gang_ != nullptr) gang_->Finished(slot_);
    }
    tail_.push_back({code, value});
  }

  void Restored(devlib::WriteProtectStep step) { result_.protect = static_cast<uint8_t>(step); }
  const FwDeviceResult& result() const { return result_; }
  const std::vector<PostedProgress>& tail() const { return tail_; }

 private:
  const size_t slot_;
  GangProgress* const gang_;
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
  const size_t count = plan.targets.size();
  GangProgress gang(count);
  std::vector<DeviceRun> runs;
  runs.reserve(count);
  std::vector<std::function<void()>> tasks;
  for (size_t i = 0; i < count; ++i) {
    DeviceRun& run = runs.emplace_back(plan.targets[i].index, i, count > 1 ? &gang : nullptr);
    tasks.emplace_back(
        [&target = plan.targets[i], &plan, &run] { RunOn(target, plan.liftWriteProtect, run); });
  }
  // Each device on a thread of its own: they share no state but the window's view.
  port::RunInParallel(tasks);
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
