// Device changes reaching the real window: every WM_DEVICECHANGE event type and the emulated hot
// plug of Ctrl+U / Ctrl+P restart the 1250 ms timer, whose expiry follows the device; a device
// found again under a running download ends the program.
#include <gtest/gtest.h>

#include "shell/dialog_fixture.h"
#include "shell/dialog_template.h"
#include "win32_fixture.h"
// after windows.h
#include <dbt.h>

namespace shell_win32_test {
namespace {

using namespace shell;

class Win32DeviceChangeTest : public Win32DialogTest {
 protected:
  bool Ready() { return Text(IDC_STATUS).rfind(kInitSuccessText, 0) == 0 && Enabled(IDC_DOWNLOAD); }
  bool Armed() { return View().ArmedTimer(kReinitTimer).has_value(); }
  // The key as the keyboard gives it, Ctrl held, to the focused control.
  void PressCtrl(char key) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    PostMessageW(GetFocus() ? GetFocus() : View().Handle(), WM_KEYDOWN, key, 1);
    View().PumpMessages();
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
  }
};

TEST_F(Win32DeviceChangeTest, EveryEventTypeRestartsTheTimer) {
  Plug({"hid"});
  Open();
  for (const WPARAM event : {DBT_DEVNODES_CHANGED, DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE,
                             DBT_DEVICEQUERYREMOVE, DBT_CONFIGCHANGED}) {
    SCOPED_TRACE(event);
    View().KillTimer(kReinitTimer);
    EXPECT_EQ(SendMessageW(View().Handle(), WM_DEVICECHANGE, event, 0), TRUE);
    EXPECT_EQ(View().ArmedTimer(kReinitTimer), kReinitDelayMs);
  }
}

TEST_F(Win32DeviceChangeTest, CtrlUAndCtrlPPlugTheEmulatedDevicesAndTheTimerFollows) {
  Plug({"hid"});
  Open();
  ASSERT_TRUE(Ready());
  PressCtrl('U');
  ASSERT_TRUE(WaitUntil([this] { return Armed(); }));
  EXPECT_FALSE(Session().Plugged());
  EXPECT_TRUE(Ready()) << "nothing happens before the timer";
  ASSERT_TRUE(WaitUntil([this] { return !Armed(); }, 3000));
  EXPECT_EQ(Text(IDC_STATUS), kInitFailureText);
  EXPECT_FALSE(Enabled(IDC_DOWNLOAD));
  EXPECT_FALSE(Enabled(IDC_UPLOAD));

  PressCtrl('P');
  ASSERT_TRUE(WaitUntil([this] { return Armed(); }));
  EXPECT_TRUE(Session().Plugged());
  ASSERT_TRUE(WaitUntil([this] { return Ready(); }, 3000));
}

TEST_F(Win32DeviceChangeTest, ADeviceChangeUnderADownloadWaitsForItsEnd) {
  // Real-time latencies: the download outlasts the timer.
  Plug({"hid,timing=usb-fs,realtime"});
  Write("a.bin", shell_test::Image(2048));
  Open();
  SendMessageW(View().Handle(), WM_COMMAND, MAKEWPARAM(IDC_DOWNLOAD, BN_CLICKED), 0);
  ASSERT_TRUE(Dialog().Busy()) << (boxes_.empty() ? "" : boxes_.front().text);
  SendMessageW(View().Handle(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  // The re-initialisation waits for the job; the job passes and the program goes on.
  ASSERT_TRUE(WaitUntil([this] { return !Dialog().Busy() && !Armed(); }, 30000));
  EXPECT_FALSE(View().Ended());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Text(IDC_VERDICT), "PASS");
}

}  // namespace
}  // namespace shell_win32_test
