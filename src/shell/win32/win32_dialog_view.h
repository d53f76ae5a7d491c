// The main dialog's window in plain Win32, created from dialog template 102: the controls,
// posted messages, timers, colours, message boxes and file dialogs that CPelirowDlg asks for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/dialog_view.h"
#include "shell/pelirow_dlg.h"
#include "shell/posted_queue.h"
#include "shell/win32/win32_handles.h"
#include "shell/win32/windows_api.h"

namespace shell_win32 {

class Win32DialogView final : public shell::DialogView {
 public:
  Win32DialogView();
  // Destroys the window if Close has not.
  ~Win32DialogView() override;
  Win32DialogView(const Win32DialogView&) = delete;
  Win32DialogView& operator=(const Win32DialogView&) = delete;

  // Creates the window from the program's template, attaches the controller and runs its
  // OnInitDialog; the window is not shown yet. False when the window cannot be created.
  bool Open(CPelirowDlg& dialog);
  // Destroys the window, which the controller sees as OnDestroy; later posts are refused.
  void Close();
  HWND Handle() const { return window_; }

  // Runs the thread's messages until EndDialog or a quit: the EndDialog result, or IDCANCEL.
  int RunModal();
  // Handles the messages already queued, as RunModal would; false once the dialog has ended.
  bool PumpMessages();
  bool Ended() const { return ended_; }

  // Ctrl+U / Ctrl+P and the context menu take the emulated devices out (false) or put them back
  // (true); plugged tells which of the two is on offer. Null: no hot plug.
  void OfferHotPlug(std::function<void(bool plug)> set_plugged, std::function<bool()> plugged);

  // Tests: message boxes are not shown; the answerer gets each and returns the button pressed
  // (port::kIdOk or kIdCancel). Null restores real boxes.
  using MessageBoxAnswerer =
      std::function<int(std::string_view text, std::string_view caption, uint32_t type)>;
  static void AnswerMessageBoxesWith(MessageBoxAnswerer answerer);

  // The period of the timer of that id while it is armed.
  std::optional<uint32_t> ArmedTimer(uintptr_t id) const;

  // port::Window
  bool PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) override;
  int MessageBox(std::string_view text, std::string_view caption, uint32_t type) override;

  // shell::DialogView
  std::string GetControlText(int id) const override;
  void SetControlText(int id, std::string_view text) override;
  void EnableControl(int id, bool enable) override;
  void ShowControl(int id, bool show) override;
  void SetControlFontPixels(int id, int pixels) override;
  void SetControlBackground(int id, std::optional<shell::Rgb> colour) override;
  void SetProgressRange(int lower, int upper) override;
  void SetProgressPos(int pos) override;
  void SetIcon(int resource_id) override;
  void Invalidate() override;
  void SetTimer(uintptr_t id, uint32_t period_ms) override;
  void KillTimer(uintptr_t id) override;
  std::optional<std::string> AskOpenFile(const shell::FileFilter& filter) override;
  std::optional<std::string> AskSaveFile(const shell::FileFilter& filter) override;
  void EndDialog(int result) override;
  void PostQuitMessage() override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
  INT_PTR OnMessage(UINT msg, WPARAM wparam, LPARAM lparam);
  void DeliverPosted();
  void Deliver(const shell::PostedMessage& message);
  void ShowProgressPos();
  INT_PTR OnCtlColorStatic(HDC dc, HWND control);
  void OnContextMenu(LPARAM where);
  void OnDestroyWindow();
  // Accelerators and dialog keys of one message; true when it has been handled.
  bool Translate(MSG& message);
  void Dispatch(MSG& message);
  HWND Control(int id) const;
  HBRUSH BrushOf(shell::Rgb colour);

  CPelirowDlg* dialog_ = nullptr;
  HWND window_ = nullptr;
  // Posts wait here, and one queued wake-up message per batch fetches them: the thread's own
  // queue holds a limited number of posted messages, and a fast job would overflow it.
  shell::PostedQueue posted_;
  bool delivering_ = false;
  DWORD uiThread_ = 0;
  // A position not yet shown.
  std::optional<int> progressPos_;
  bool ended_ = false;
  int result_ = 0;
  std::map<uintptr_t, uint32_t> timers_;
  std::map<int, std::string> texts_;
  std::map<int, shell::Rgb> backgrounds_;
  std::map<uint32_t, BrushHandle> brushes_;
  std::map<int, FontHandle> fonts_;
  IconHandle bigIcon_;
  IconHandle smallIcon_;
  AcceleratorHandle accelerators_;
  std::function<void(bool)> setPlugged_;
  std::function<bool()> plugged_;
};

}  // namespace shell_win32
