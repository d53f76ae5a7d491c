// Device-change notifications: one re-initialisation after the last of a burst, and the end of
// the program when the device comes back during a download.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "dialog_fixture.h"
#include "fwjob/device_connection.h"
#include "fwjob/progress.h"
#include "shell/dialog_template.h"

namespace shell_test {
namespace {

using namespace shell;

std::atomic<bool> g_release{false};
std::atomic<bool> g_ended{false};
std::atomic<int> g_lastRead{-1};

// A download worker that runs until the test lets it go, then makes one library call.
void HeldWorker() {
  while (!g_release)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  uint32_t gpio = 0;
  g_lastRead = fwjob::fwjob_RegRead(0x84, 1, &gpio);
  fwjob::fwjob_PostProgress(fwjob::PROG_DOWNLOAD_FAIL, 0);
  g_ended = true;
}

class DialogDeviceChangeTest : public DialogTest {
 protected:
  DialogDeviceChangeTest() {
    g_release = false;
    g_ended = false;
    g_lastRead = -1;
  }
  ~DialogDeviceChangeTest() override { g_release = true; }

  // What the status line says of an open device.
  static std::string DeviceState() {
    uint8_t major = 0, minor = 0;
    if (!fwjob::fwjob_GetFwVersion(&major, &minor)) return kInitSuccessText;
    char text[64];
    std::snprintf(text, sizeof text, "%s (v%02X.%02X)", kInitSuccessText, major, minor);
    return text;
  }

  // Notifications, then the timer's expiry.
  void DeviceChanges(int count) {
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(Dialog().OnDeviceChange(), 0);
    ASSERT_EQ(view_.timers, (std::map<uintptr_t, uint32_t>{{kReinitTimer, kReinitDelayMs}}));
    Dialog().OnTimer(kReinitTimer);
    EXPECT_TRUE(view_.timers.empty()) << "the timer fires once per arming";
  }

  // Transfers of a dialog start and a download press whose worker does nothing.
  uint64_t TransfersToStartADownload() {
    Plug({"hid"});
    UseQuietWorkers();
    Write("a.bin", Image(1024));
    Open();
    Dialog().OnBnClickedDownload();
    FinishJob();
    const uint64_t transfers = Transfers();
    Dialog().OnFwProgress(fwjob::PROG_DOWNLOAD_FAIL, 0);
    Close();
    return transfers;
  }
};

TEST_F(DialogDeviceChangeTest, ABurstOfNotificationsReopensOnceAndFollowsTheDevice) {
  Plug({});
  Open();
  EXPECT_EQ(view_.Text(IDC_STATUS), kInitFailureText);
  EXPECT_FALSE(view_.Enabled(IDC_DOWNLOAD));
  EXPECT_FALSE(view_.Enabled(IDC_UPLOAD));

  Plug({"hid"});
  DeviceChanges(3);
  EXPECT_TRUE(Dialog().DeviceOpen());
  EXPECT_EQ(view_.Text(IDC_STATUS), DeviceState());
  EXPECT_TRUE(view_.Enabled(IDC_DOWNLOAD));
  EXPECT_TRUE(view_.Enabled(IDC_UPLOAD));
  EXPECT_FALSE(view_.quit);
}

TEST_F(DialogDeviceChangeTest, ADeviceThatHasGoneLeavesTheButtonsOff) {
  const uint64_t transfers = TransfersToStartADownload();
  Plug({"hid,unplug-after=" + std::to_string(transfers)});
  Open();
  Dialog().OnBnClickedDownload();  // the quiet worker ends at once; its verdict never comes
  FinishJob();
  ASSERT_TRUE(Dialog().Busy());

  DeviceChanges(1);
  EXPECT_FALSE(Dialog().DeviceOpen());
  EXPECT_EQ(view_.Text(IDC_STATUS), kInitFailureText);
  EXPECT_FALSE(view_.Enabled(IDC_DOWNLOAD));
  EXPECT_FALSE(view_.Enabled(IDC_UPLOAD));
  EXPECT_FALSE(view_.quit) << "nothing found again";
  EXPECT_EQ(view_.BoxTexts(), std::vector<std::string>{});

  // A verdict that comes late does not offer a start that can only be refused.
  Dialog().OnFwProgress(fwjob::PROG_ACCESS_FAIL, 0);
  EXPECT_FALSE(Dialog().Busy());
  EXPECT_FALSE(view_.Enabled(IDC_DOWNLOAD));
}

// A device change during a job neither freezes the window nor turns the job into a restart
// demand: the re-initialisation is put off while the job runs, then reopens the library and
// leaves the job's verdict on screen.
TEST_F(DialogDeviceChangeTest, ADeviceChangeDuringAJobWaitsForItsEnd) {
  Plug({"hid"});
  fwjob::g_fwWorkers.fill(&HeldWorker);
  Write("a.bin", Image(1024));
  Open();
  Dialog().OnBnClickedDownload();
  ASSERT_TRUE(Dialog().Busy());

  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Dialog().OnDeviceChange(), 0);
    Dialog().OnTimer(kReinitTimer);
    EXPECT_EQ(view_.timers, (std::map<uintptr_t, uint32_t>{{kReinitTimer, kReinitDelayMs}}))
        << "put off by another period";
  }
  Dialog().OnFwProgress(fwjob::PROG_DOWNLOAD_POS, 512);
  EXPECT_EQ(view_.screen().pos, 512) << "the window goes on showing the job";
  EXPECT_EQ(g_lastRead, -1);

  g_release = true;
  FinishJob();
  EXPECT_EQ(g_lastRead, 1) << "the job's last call met an open library";
  EXPECT_EQ(view_.Text(IDC_VERDICT), "NG");
  Dialog().OnTimer(kReinitTimer);
  EXPECT_TRUE(view_.timers.empty());
  EXPECT_TRUE(Dialog().DeviceOpen());
  EXPECT_FALSE(Dialog().Busy());
  EXPECT_TRUE(view_.Enabled(IDC_DOWNLOAD));
  EXPECT_EQ(view_.Text(IDC_VERDICT), "NG") << "the verdict stays for the operator";
  EXPECT_EQ(view_.Text(IDC_STATUS), "Firmware Download/Validate Failure.");
  EXPECT_TRUE(view_.window().MessageBoxes().empty());
  EXPECT_FALSE(view_.quit);
}

}  // namespace
}  // namespace shell_test
