// The real Win32 window of the dialog, created from the test binary's own resources, over
// emulated bridges, with message boxes answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/dialog_environment.h"
#include "shell/dialog_view.h"
#include "shell/pelirow_dlg.h"
#include "shell/win32/emulated_hot_plug.h"
#include "shell/win32/win32_dialog_view.h"
#include "shell/win32/windows_api.h"

namespace shell_win32_test {

struct ShownBox {
  std::string caption;
  std::string text;
  uint32_t type;
  bool operator==(const ShownBox&) const = default;
};

// A picture of the window, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<shell::Rgb> pixels;
  shell::Rgb At(POINT point) const {
    return pixels[static_cast<size_t>(point.y) * static_cast<size_t>(width) +
                  static_cast<size_t>(point.x)];
  }
};

class Win32DialogTest : public ::testing::Test, protected shell_test::DialogEnvironment {
 protected:
  Win32DialogTest();
  ~Win32DialogTest() override;
  // Fails the test at once when no window can be made (Wine without a display).
  void SetUp() override;

  // Devices attached before the dialog opens, watched for hot plug.
  void Plug(const std::vector<std::string>& devices);
  // The controller constructed and the window created, initialised and shown.
  shell_win32::Win32DialogView& Open();
  shell_win32::Win32DialogView& View() { return *view_; }
  CPelirowDlg& Dialog() { return *dialog_; }

  // Runs the window's messages until done() holds; false after the time-out.
  bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 20000);
  bool WaitForVerdict();
  void Click(int id);

  // The whole window as shown, also saved as test-output/dialog-win32/NAME.bmp in the build tree.
  Picture Capture(const char* name);
  // Where a control is in a capture of the whole window.
  RECT ControlRect(int id) const;

  // The text the control shows.
  std::string Text(int id) const;
  bool Enabled(int id) const;

  std::vector<ShownBox> boxes_;
  // Answers of the next message boxes; OK after them.
  std::deque<int> answers_;

 private:
  std::unique_ptr<shell_win32::EmulatedHotPlug> hotPlug_;
  std::unique_ptr<CPelirowDlg> dialog_;
  std::unique_ptr<shell_win32::Win32DialogView> view_;
};

}  // namespace shell_win32_test
