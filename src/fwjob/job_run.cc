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

constexpr bool IsPosition(uint32_t code) {
  return code == PROG_DOWNLOAD_POS || code == PROG_VALIDATE_POS || code == PROG_UPLOAD_POS ||
         code == PROG_ERASE_STEP;
}

constexpr bool StartsStage(uint32_t code) {
  return code == PROG_DOWNLOAD_PHASE || code == PROG_VALIDATE_PHASE || code == PROG_UPLOAD_PHASE ||
         code == PROG_ERASE_BEGIN || code == PROG_VERIFY_RANGE;
}

// The progress of a gang as the window shows it: the slowest device still running, the one
// that decides when the line is done. When another device becomes the slowest, its stage so far
// is posted again, so the window always shows one device's consistent progress.
class GangProgress {
 public:
  explicit GangProgress(size_t devices) : devices_(devices) {}

  void Post(size_t device, uint32_t code, int32_t value) {
    const std::lock_guard lock(mutex_);
    Device& d = devices_[device];
    if (IsPosition(code)) {
      d.position = PostedProgress{code, value};
    } else {
      if (StartsStage(code)) d.stage.clear();
      d.stage.push_back({code, value});
      d.position.reset();
      ++d.steps;
    }
    if (shown_ == device && Slowest() == device) return fwjob_PostToWindow(code, value);
    ShowSlowest();
  }

  void Finished(size_t device) {
    const std::lock_guard lock(mutex_);
    devices_[device].running = false;
    ShowSlowest();
  }

 private:
  struct Device {
    bool running = true;
    uint64_t steps = 0;  // stage messages so far
    std::vector<PostedProgress> stage;
    std::optional<PostedProgress> position;
  };

  std::optional<size_t> Slowest() const {
    std::optional<size_t> slowest;
    for (size_t i = 0; i < devices_.size(); ++i) {
      const Device& d = devices_[i];
      if (!d.running) continue;
      if (!slowest) {
        slowest = i;
        continue;
      }
      const Device& s = devices_[*slowest];
      const int32_t at = d.position ? d.position->value : -1;
      const int32_t slowestAt = s.position ? s.position->value : -1;
      if (d.steps < s.steps || (d.steps == s.steps && at < slowestAt)) slowest = i;
    }
    return slowest;
  }

  void ShowSlowest() {
    const std::optional<size_t> slowest = Slowest();
    if (!slowest || slowest == shown_) return;
    shown_ = slowest;
    const Device& d = devices_[*slowest];
    for (const PostedProgress& post : d.stage)
      fwjob_PostToWindow(post.code, post.value);
    if (d.position) fwjob_PostToWindow(d.position->code, d.position->value);
  }

  std::mutex mutex_;
  std::vector<Device> devices_;
  std::optional<size_t> shown_;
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
