// Hot plug of emulated devices reaching the real window: the 1250 ms timer, restarted by every
// change, and the re-initialisation that follows the device.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <thread>

#include "qt_fixture.h"
#include "shell/dialog_template.h"

namespace shell_qt_test {
namespace {

using namespace shell;

class QtDeviceChangeTest : public QtDialogTest {
 protected:
  // The window's hot-plug action with that shortcut.
  QAction& Action(QKeyCombination keys) {
    for (QAction* action : View().actions()) {
      if (action->shortcut() == QKeySequence(keys)) return *action;
    }
    ADD_FAILURE() << "no action";
    static QAction none;
    return none;
  }
  const QTimer* ReinitTimer() { return View().ArmedTimer(kReinitTimer); }
  bool Ready() { return Text(IDC_STATUS).rfind(kInitSuccessText, 0) == 0 && Enabled(IDC_DOWNLOAD); }
};

TEST_F(QtDeviceChangeTest, EveryChangeRestartsTheTimerAndItsExpiryFollowsTheDevice) {
  Plug({"hid"});
  Open();
  ASSERT_TRUE(Ready());
  QAction& unplug = Action(Qt::CTRL | Qt::Key_U);
  QAction& plug = Action(Qt::CTRL | Qt::Key_P);
  EXPECT_TRUE(unplug.isEnabled());
  EXPECT_FALSE(plug.isEnabled());

  unplug.trigger();
  ASSERT_TRUE(WaitUntil([this] { return ReinitTimer() != nullptr; }));
  EXPECT_EQ(ReinitTimer()->interval(), static_cast<int>(kReinitDelayMs));
  EXPECT_TRUE(plug.isEnabled());
  WaitUntil([] { return false; }, 500);
  EXPECT_TRUE(Ready()) << "nothing happens before the timer";

  // Back in before the timer: it starts again, and the device is there when it fires.
  QElapsedTimer since;
  since.start();
  plug.trigger();
  ASSERT_TRUE(WaitUntil([this] { return ReinitTimer() && ReinitTimer()->remainingTime() > 1000; }));
  ASSERT_TRUE(WaitUntil([this] { return ReinitTimer() == nullptr; }, 3000));
  EXPECT_GE(since.elapsed(), 1200);
  EXPECT_TRUE(Ready()) << Text(IDC_STATUS);

  unplug.trigger();
  ASSERT_TRUE(WaitUntil([this] { return Text(IDC_STATUS) == kInitFailureText; }, 3000));
  EXPECT_FALSE(Enabled(IDC_DOWNLOAD));
  EXPECT_FALSE(Enabled(IDC_UPLOAD));
  EXPECT_FALSE(Dialog().DeviceOpen());
}

TEST_F(QtDeviceChangeTest, AChangeOnAnotherThreadReachesTheWindowsThread) {
  Plug({"hid"});
  Open();
  // As a device that leaves by a fault does, on the worker's thread.
  std::thread([this] { Session().SetPlugged(false); }).join();
  EXPECT_EQ(ReinitTimer(), nullptr) << "not before the window's thread has run";
  ASSERT_TRUE(WaitUntil([this] { return ReinitTimer() != nullptr; }));
}

}  // namespace
}  // namespace shell_qt_test
