// Runs job workers against emulated bridges the way a start operation does (on their own thread,
// with their handle in the job state) and reads back what they posted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devlib/storage/sflash_wire.h"
#include "emulated_bridges.h"
#include "fwjob/crc32.h"
#include "fwjob/fw_flash.h"
#include "fwjob/job_request.h"
#include "fwjob/job_state.h"
#include "fwjob/progress.h"
#include "fwjob/workers.h"
#include "job_bytes.h"
#include "support/bytes.h"
#include "support/recording_window.h"
#include "support/temp_dir.h"

namespace fwjob_test {

// A posted code and its value; PROG_ELAPSED carries kAnyElapsed once checked to be valid.
using Posted = std::pair<uint16_t, int32_t>;
inline constexpr int32_t kAnyElapsed = -1;

// What a started job posts for one of its devices before its verdict.
inline Posted DeviceResult(uint8_t finalCode, uint8_t index = 0,
                           uint8_t protect = fwjob::FwDeviceResult::kProtectRestored) {
  return {fwjob::PROG_DEVICE_RESULT, fwjob::FwDeviceResult{index, finalCode, protect}.Value()};
}

using testing_support::Pattern;

class WorkerTest : public EmulatedBridgesTest {
 protected:
  WorkerTest() {
    fwjob::ResetFwJobStateForTest();
    devlib::sflash_wire::ResetSelectStateForTest();
    fwjob::g_fwJobState.notifyWnd = &window;
    fwjob::progressEnabled = true;
  }
  ~WorkerTest() override {
    fwjob::ResetFwJobStateForTest();
    devlib::sflash_wire::ResetSelectStateForTest();
    fwjob::progressEnabled = true;
  }

  // Starts the worker and waits for it; it must have cleared its handle.
  void Run(fwjob::FwWorker which) {
    const std::shared_ptr<port::Thread> thread = fwjob::fwjob_LaunchWorker(which);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(thread->Wait(60000));
    EXPECT_FALSE(fwjob::g_fwJobState.worker) << "the worker clears its handle";
  }

  // What the worker posted, in order.
  std::vector<Posted> Messages() {
    std::vector<Posted> out;
    for (const auto& m : window.Messages()) {
      EXPECT_EQ(m.msg, fwjob::WM_FW_PROGRESS);
      auto posted = Posted(static_cast<uint16_t>(m.wparam), static_cast<int32_t>(m.lparam));
      if (posted.first == fwjob::PROG_ELAPSED) {
        EXPECT_GE(posted.second, 0);
        posted.second = kAnyElapsed;
      }
      out.push_back(posted);
    }
    return out;
  }
  // The verdict: the last code other than PROG_ELAPSED and a trailing position.
  uint16_t Verdict() {
    const std::vector<Posted> all = Messages();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->first != fwjob::PROG_ELAPSED && it->first != fwjob::PROG_DOWNLOAD_POS)
        return it->first;
    }
    return 0xFFFF;
  }

  std::span<uint8_t> Flash(size_t index = 0) { return Chip(index).flash().memory(); }
  std::span<uint8_t> Eeprom(size_t index = 0) { return Chip(index).eeprom().memory(); }
  uint8_t FlashStatus() { return Chip().flash().Status(Clock().ElapsedUs()); }

  std::filesystem::path Path(const std::string& name) const { return dir.path() / name; }
  void SetUploadPath(const std::filesystem::path& path) {
    std::string error;
    ASSERT_TRUE(fwjob::fwjob_SetPath(fwjob::g_fwJobState.uploadPath, path.string(), &error))
        << error;
  }

  testing_support::RecordingWindow window;
  testing_support::TempDir dir;
};

}  // namespace fwjob_test
