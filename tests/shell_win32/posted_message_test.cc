// Posted messages: delivered on the window's thread in order, more of them than the thread's own
// message queue would take, and refused, not lost in a dead window, once the window is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fwjob/progress.h"
#include "shell/dialog_template.h"
#include "win32_fixture.h"
// after windows.h
#include <commctrl.h>

namespace shell_win32_test {
namespace {

using namespace shell;

TEST_F(Win32DialogTest, ProgressFromAnotherThreadArrivesInOrderPastTheQueuesQuota) {
  Plug({});
  Open();
  // Windows keeps at most 10000 posted messages per thread and drops the rest.
  constexpr int kPositions = 12000;
  std::thread worker([this] {
    View().PostMessage(fwjob::WM_FW_PROGRESS, fwjob::PROG_RANGE, kPositions);
    View().PostMessage(fwjob::WM_FW_PROGRESS, fwjob::PROG_DOWNLOAD_PHASE, 0);
    for (int i = 1; i <= kPositions; ++i) {
      ASSERT_TRUE(View().PostMessage(fwjob::WM_FW_PROGRESS, fwjob::PROG_DOWNLOAD_POS, i));
      if (i == kPositions / 2)
        View().PostMessage(fwjob::WM_FW_PROGRESS, fwjob::PROG_DOWNLOAD_PHASE, 1);
    }
    View().PostMessage(fwjob::WM_FW_PROGRESS, fwjob::PROG_ELAPSED, 1234);
  });
  worker.join();
  ASSERT_TRUE(WaitUntil([this] { return Text(IDC_TIME) == "1.234 secs"; }));
  EXPECT_EQ(SendMessageW(GetDlgItem(View().Handle(), IDC_PROGRESS), PBM_GETPOS, 0, 0), kPositions);
  EXPECT_EQ(Text(IDC_STATUS), "Download Firmware to EEPROM Page_1.");
  EXPECT_EQ(Text(IDC_BYTES), "12000 bytes");
}

TEST_F(Win32DialogTest, PostsWhileTheWindowGoesAwayAreRefusedSafely) {
  Plug({});
  Open();
  std::atomic<bool> stop{false};
  std::atomic<int> refused{0};
  std::thread worker([&] {
    for (int i = 0; !stop; ++i) {
      if (!View().PostMessage(fwjob::WM_FW_PROGRESS, fwjob::PROG_ELAPSED, i)) ++refused;
      Sleep(1);
    }
  });
  WaitUntil([] { return false; }, 50);
  View().Close();
  WaitUntil([&] { return refused > 100; }, 5000);
  stop = true;
  worker.join();
  EXPECT_GT(refused, 100);
  EXPECT_EQ(View().Handle(), nullptr);
  EXPECT_FALSE(View().PostMessage(fwjob::WM_FW_PROGRESS, fwjob::PROG_ELAPSED, 1));
  EXPECT_FALSE(View().PumpMessages()) << "the dialog has ended";
}

}  // namespace
}  // namespace shell_win32_test
