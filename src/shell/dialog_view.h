// The window of the main dialog as the controller sees it, free of any toolkit: control texts and
// states by control id, the progress bar, timers, the verdict's look, file questions and the
// dialog's end. It is also the dialog's port::Window: job progress is posted to it and must come
// back, in order and on the user-interface thread, through CPelirowDlg::OnWindowMessage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window.h"

namespace shell {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// One entry of a file dialog's type list.
struct FileFilter {
  std::string_view description;  // "Firmware File(*.bin)"
  std::string_view pattern;      // "*.bin"
};

class DialogView : public port::Window {
 public:
  virtual std::string GetControlText(int id) const = 0;
  virtual void SetControlText(int id, std::string_view text) = 0;
  virtual void EnableControl(int id, bool enable) = 0;
  virtual void ShowControl(int id, bool show) = 0;
  // The control's own font, same face and attributes, at this character height in pixels.
  virtual void SetControlFontPixels(int id, int pixels) = 0;
  // Background of a static control; nullopt: the dialog's normal background. A coloured one is
  // drawn with black text.
  virtual void SetControlBackground(int id, std::optional<Rgb> colour) = 0;

  virtual void SetProgressRange(int lower, int upper) = 0;
  virtual void SetProgressPos(int pos) = 0;

  // Big and small window icon, by resource id.
  virtual void SetIcon(int resource_id) = 0;
  // Redraws the whole window, background included.
  virtual void Invalidate() = 0;

  // A timer fires CPelirowDlg::OnTimer(id) every period until killed; setting an armed timer
  // restarts it.
  virtual void SetTimer(uintptr_t id, uint32_t period_ms) = 0;
  virtual void KillTimer(uintptr_t id) = 0;

  // An existing file to open; nullopt when cancelled.
  virtual std::optional<std::string> AskOpenFile(const FileFilter& filter) = 0;
  // A file to create, as typed (no default extension, no initial name); an existing file is
  // confirmed first. nullopt when cancelled.
  virtual std::optional<std::string> AskSaveFile(const FileFilter& filter) = 0;

  // Ends the modal dialog with this result; the window is then destroyed (CPelirowDlg::OnDestroy).
  virtual void EndDialog(int result) = 0;
  // Ends the program's message loop, and with it the dialog.
  virtual void PostQuitMessage() = 0;
};

}  // namespace shell
