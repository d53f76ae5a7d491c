// A gang's job as its window sees it: every device runs at once, and the window follows one
// consistent line of progress, the slowest device's, then a result per device and the verdict.
#include "fwjob/job_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "boot_download_fixture.h"

namespace fwjob_test {
namespace {

using fwjob::FwJobPlan;
using fwjob::FwWorker;

bool IsPosition(uintptr_t code) {
  return fwjob::fwjob_IsPositionCode(static_cast<uint32_t>(code));
}

class JobRunTest : public BootDownloadTest {
 protected:
  // The posts of one download job on every attached device.
  Posts RunOnAll(const std::vector<std::string>& devices, bool flash) {
    Attach(devices);
    Load(FirmwareImage(flash ? 8192 : 2048, 4), flash ? 9 : 0, 0x01);
    FwJobPlan plan;
    for (int i = 0; i < static_cast<int>(devices.size()); ++i)
      plan.targets.push_back(
          {i, flash ? FwWorker::BootDownloadFlash : FwWorker::BootDownloadEeprom});
    plan.liftWriteProtect = true;
    window.Clear();
    fwjob::fwjob_RunJob(plan);
    return window.Messages();
  }

  // The stage messages (not positions, not the per-device results, not the elapsed time).
  static Posts Stages(const Posts& posts) {
    Posts stages;
    for (const PostedMessage& m : posts) {
      if (!IsPosition(m.wparam) && m.wparam != fwjob::PROG_DEVICE_RESULT &&
          m.wparam != fwjob::PROG_ELAPSED)
        stages.push_back(m);
    }
    return stages;
  }
};

TEST_F(JobRunTest, TheWindowFollowsOneLineOfProgressThroughAGang) {
  for (const bool flash : {false, true}) {
    SCOPED_TRACE(flash ? "flash" : "eeprom");
    const std::string device = flash ? "hid,boot=flash,timing=usb-fs" : "hid,timing=usb-fs";
    const Posts alone = RunOnAll({device}, flash);
    const Posts gang = RunOnAll(std::vector<std::string>(6, device), flash);

    EXPECT_EQ(Stages(gang), Stages(alone));
    int32_t last = -1;
    for (const PostedMessage& m : gang) {
      if (!IsPosition(m.wparam)) {
        last = -1;
        continue;
      }
      EXPECT_GE(m.lparam, last) << "a position went back";
      last = static_cast<int32_t>(m.lparam);
    }
    std::vector<int> results;
    for (const PostedMessage& m : gang) {
      if (m.wparam != fwjob::PROG_DEVICE_RESULT) continue;
      const auto result = fwjob::FwDeviceResult::FromValue(static_cast<int32_t>(m.lparam));
      EXPECT_TRUE(result.Passed()) << "device " << int{result.index};
      results.push_back(result.index);
    }
    EXPECT_EQ(results, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  }
}

// A device that fails holds the window while it retries (it is the slowest), then leaves it to
// the others; what the window shows is still one device's line, and the verdict is the failure.
TEST_F(JobRunTest, ADeviceThatFailsKeepsTheViewConsistent) {
  std::vector<std::string> devices(4, "hid,timing=usb-fs");
  devices[1] += ",unplug-after=30";
  const Posts gang = RunOnAll(devices, false);
  const Posts alone = RunOnAll({"hid,timing=usb-fs"}, false);
  Posts shown = Stages(gang);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), Post(fwjob::PROG_ACCESS_FAIL, 0));
  shown.pop_back();
  const Posts good = Stages(alone);
  ASSERT_LE(shown.size(), good.size());
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), good.begin()));
}

}  // namespace
}  // namespace fwjob_test
