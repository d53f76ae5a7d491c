// A dialog view for tests: keeps what the controller shows, answers file questions from a
// script, records message boxes, and delivers posted progress when the test pumps it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/dialog_view.h"
#include "shell/pelirow_dlg.h"
#include "support/recording_window.h"

namespace shell_test {

// Everything on screen, to compare before and after one event.
struct Screen {
  std::map<int, std::string> texts;
  std::map<int, bool> enabled;
  std::map<int, std::optional<shell::Rgb>> backgrounds;
  int rangeLower = 0;
  int rangeUpper = 100;
  int pos = 0;
  int fontCalls = 0;
  bool operator==(const Screen&) const = default;
};

class FakeView final : public shell::DialogView {
 public:
  // Controls start with the template's texts, all enabled.
  FakeView();

  bool PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) override {
    return window_.PostMessage(msg, wparam, lparam);
  }
  int MessageBox(std::string_view text, std::string_view caption, uint32_t type) override {
    if (onMessageBox) onMessageBox();
    return window_.MessageBox(text, caption, type);
  }

  std::string GetControlText(int id) const override;
  void SetControlText(int id, std::string_view text) override;
  void EnableControl(int id, bool enable) override { screen_.enabled[id] = enable; }
  void ShowControl(int id, bool show) override { visible_[id] = show; }
  void SetControlFontPixels(int id, int pixels) override;
  void SetControlBackground(int id, std::optional<shell::Rgb> colour) override {
    screen_.backgrounds[id] = colour;
  }
  void SetProgressRange(int lower, int upper) override {
    screen_.rangeLower = lower;
    screen_.rangeUpper = upper;
  }
  void SetProgressPos(int pos) override { screen_.pos = pos; }
  void SetIcon(int resource_id) override { icon = resource_id; }
  void Invalidate() override { ++invalidations; }
  void SetTimer(uintptr_t id, uint32_t period_ms) override { timers[id] = period_ms; }
  void KillTimer(uintptr_t id) override { timers.erase(id); }
  std::optional<std::string> AskOpenFile(const shell::FileFilter& filter) override;
  std::optional<std::string> AskSaveFile(const shell::FileFilter& filter) override;
  void EndDialog(int result) override { endResult = result; }
  void PostQuitMessage() override { quit = true; }

  // Delivers the messages posted since the last pump, in order; the number delivered.
  size_t Pump(CPelirowDlg& dialog);

  const Screen& screen() const { return screen_; }
  std::string Text(int id) const { return GetControlText(id); }
  bool Enabled(int id) const;
  std::optional<shell::Rgb> Background(int id) const;
  testing_support::RecordingWindow& window() { return window_; }
  std::vector<std::string> BoxTexts() const;

  // Answers of the next file question; nullopt is Cancel.
  std::optional<std::string> openAnswer;
  std::optional<std::string> saveAnswer;
  // The filters the questions were asked with.
  std::vector<std::string> askedFilters;

  // Runs as a message box appears, before it is answered.
  std::function<void()> onMessageBox;
  std::map<uintptr_t, uint32_t> timers;
  std::optional<int> endResult;
  bool quit = false;
  int icon = 0;
  int invalidations = 0;
  int fontPixels = 0;

 private:
  testing_support::RecordingWindow window_;
  Screen screen_;
  std::map<int, bool> visible_;
  size_t delivered_ = 0;
};

}  // namespace shell_test
