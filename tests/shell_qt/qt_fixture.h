// The real Qt window of the dialog over emulated bridges, in a scratch working folder, with
// settings in memory and message boxes answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/emulated/emulation_session.h"
#include "shell/dialog_environment.h"
#include "shell/pelirow_dlg.h"
#include "shell/qt/emulated_hot_plug.h"
#include "shell/qt/qt_dialog_view.h"

namespace shell_qt_test {

struct ShownBox {
  std::string caption;
  std::string text;
  bool okCancel;
  bool operator==(const ShownBox&) const = default;
};

class QtDialogTest : public ::testing::Test, protected shell_test::DialogEnvironment {
 protected:
  QtDialogTest();
  ~QtDialogTest() override;

  // Devices attached before the dialog opens, watched for hot plug.
  void Plug(const std::vector<std::string>& devices);
  // The controller constructed and the window initialised and shown.
  shell_qt::QtDialogView& Open();
  shell_qt::QtDialogView& View() { return *view_; }
  CPelirowDlg& Dialog() { return *dialog_; }
  shell_qt::EmulatedHotPlug& HotPlug() { return *hotPlug_; }

  // Runs the event loop until done() holds; false after the time-out.
  static bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 20000);
  // Waits for the job's verdict.
  bool WaitForVerdict();

  // The window as shown, also saved as test-output/dialog/NAME.png in the build tree.
  QImage Grab(const char* name);
  // A pixel inside the verdict box, clear of its frame and its text.
  QColor VerdictBackground(const QImage& window) const;
  QColor DialogBackground() const;

  std::string Text(int id) const;
  bool Enabled(int id) const;

  std::vector<ShownBox> boxes_;
  // Answers of the next message boxes; OK after them.
  std::deque<int> answers_;

 private:
  std::unique_ptr<shell_qt::EmulatedHotPlug> hotPlug_;
  std::unique_ptr<CPelirowDlg> dialog_;
  std::unique_ptr<shell_qt::QtDialogView> view_;
};

}  // namespace shell_qt_test
