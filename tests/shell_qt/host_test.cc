// The modal run of the window: every way it ends goes through the controller, and a message box
// asked for on another thread is shown on the window's thread.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <string>
#include <thread>
#include <variant>

#include "qt_fixture.h"
#include "shell/dialog_template.h"
#include "shell/pelirow_app.h"
#include "shell/pelirow_settings.h"
#include "shell/qt/qt_dialog_host.h"

namespace shell_qt_test {
namespace {

using shell_qt::QtDialogView;

// The plugged bridge and the settings store outlive the loop, while each case builds its own host
// and controller. All four ends must leave the same trace: the result code, the closing callback,
// a closed device and the saved file name.
TEST_F(QtDialogTest, EveryEndOfTheModalRunSavesTheSettingsAndClosesTheDevice) {
  struct Case {
    const char* name;
    std::function<void(QtDialogView&)> end;
    int result;
  };
  const Case cases[] = {
      {"close box", [](QtDialogView& view) { view.close(); }, shell::IDCANCEL},
      {"escape", [](QtDialogView& view) { view.reject(); }, shell::IDCANCEL},
      {"hidden Close button",
       [](QtDialogView& view) { qobject_cast<QPushButton*>(view.Control(shell::IDOK))->click(); },
       shell::IDOK},
      {"quit", [](QtDialogView& view) { view.PostQuitMessage(); }, shell::IDCANCEL},
  };
  Plug({"hid"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name differs per case, so a value saved by the case before cannot satisfy the check at
    // the end.
    const std::string shown = std::string(c.name) + ".bin";
    bool closing = false;
    shell_qt::QtDialogHost host(
        [&c, &shown](QtDialogView& view) {
          view.SetControlText(shell::IDC_FILE_NAME, shown);
          // The zero timer queues the end, so it runs from the event loop and not inside this
          // callback. With the view as its context, the timer dies with the view.
          QTimer::singleShot(0, &view, [&c, &view] { c.end(view); });
        },
        [&closing](QtDialogView&) { closing = true; });
    CPelirowDlg dialog;
    ASSERT_TRUE(dialog.DeviceOpen());
    EXPECT_EQ(host.RunModal(dialog), c.result);
    EXPECT_TRUE(closing);
    // The controller is still in scope here, so it was the modal run and not the destructor that
    // closed the device.
    EXPECT_FALSE(dialog.DeviceOpen());
    const auto saved = settings_.Get(shell::kSettingsKeyPath, shell::kFileNameValue);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(std::get<std::string>(*saved), shown);
  }
}

TEST_F(QtDialogTest, AMessageBoxAskedOnAnotherThreadIsShownOnTheWindowsThread) {
  Plug({});
  Open();
  Qt::HANDLE shownOn = nullptr;
  // This replaces the answer function set by the fixture, so this box is not recorded in boxes_.
  QtDialogView::AnswerMessageBoxesWith([&shownOn](const QMessageBox& box) {
    shownOn = QThread::currentThreadId();
    return box.standardButtons().testFlag(QMessageBox::Cancel) ? port::kIdCancel : port::kIdOk;
  });
  // Zero means that no answer has arrived yet.
  std::atomic<int> answer{0};
  std::thread asker([this, &answer] {
    answer = View().MessageBox("Continue?", "Firmware Download", port::kMbOkCancel);
  });
  // The wait has to come before the join: it runs this thread's event loop, which must show the
  // box before the asker can get its answer and finish.
  ASSERT_TRUE(WaitUntil([&answer] { return answer != 0; }));
  asker.join();
  EXPECT_EQ(answer, port::kIdCancel);
  EXPECT_EQ(shownOn, QThread::currentThreadId());
}

}  // namespace
}  // namespace shell_qt_test
