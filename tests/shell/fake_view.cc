/*
 * Plays the dialog window in memory. The template's controls fill a Screen, later calls from the
 * dialog overwrite it, and tests read it back through the getters. Posted messages do not run by
 * themselves: window_ keeps them until Pump hands the new ones to the dialog on the caller's
 * thread.
 */
#include "fake_view.h"

#include "shell/dialog_template.h"

namespace shell_test {

FakeView::FakeView() {
  for (const shell::ControlTemplate& control : shell::PelirowDialogTemplate().controls) {
    // Labels share this id, so in maps keyed by id they would overwrite one another.
    if (control.id == shell::IDC_STATIC) continue;
    screen_.texts[control.id] = std::string(control.text);
    screen_.enabled[control.id] = true;
    visible_[control.id] = !control.hidden;
  }
}

std::string FakeView::GetControlText(int id) const {
  const auto it = screen_.texts.find(id);
  return it == screen_.texts.end() ? std::string() : it->second;
}

void FakeView::SetControlText(int id, std::string_view text) {
  screen_.texts[id] = std::string(text);
}

void FakeView::SetControlFontPixels(int, int pixels) {
  ++screen_.fontCalls;
  fontPixels = pixels;
}

std::optional<std::string> FakeView::AskOpenFile(const shell::FileFilter& filter) {
  askedFilters.push_back(std::string(filter.description) + "|" + std::string(filter.pattern));
  return openAnswer;
}

std::optional<std::string> FakeView::AskSaveFile(const shell::FileFilter& filter) {
  askedFilters.push_back(std::string(filter.description) + "|" + std::string(filter.pattern));
  return saveAnswer;
}

size_t FakeView::Pump(CPelirowDlg& dialog) {
  // Works on a copy, so a message posted while the dialog handles another waits for the next Pump.
  // delivered_ carries over between calls: with 3 delivered earlier and 5 recorded, indexes 3 and
  // 4 go out and 2 is returned.
  const std::vector<testing_support::PostedMessage> messages = window_.Messages();
  const size_t start = delivered_;
  for (; delivered_ < messages.size(); ++delivered_) {
    const testing_support::PostedMessage& m = messages[delivered_];
    dialog.OnWindowMessage(m.msg, m.wparam, m.lparam);
  }
  return delivered_ - start;
}

bool FakeView::Enabled(int id) const {
  const auto it = screen_.enabled.find(id);
  return it != screen_.enabled.end() && it->second;
}

std::optional<shell::Rgb> FakeView::Background(int id) const {
  const auto it = screen_.backgrounds.find(id);
  // A control whose colour was never set and one whose colour was reset both read as nullopt.
  return it == screen_.backgrounds.end() ? std::nullopt : it->second;
}

std::vector<std::string> FakeView::BoxTexts() const {
  std::vector<std::string> texts;
  for (const testing_support::ShownMessageBox& box : window_.MessageBoxes())
    texts.push_back(box.text);
  return texts;
}

}  // namespace shell_test
