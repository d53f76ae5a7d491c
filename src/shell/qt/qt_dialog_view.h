// The main dialog's window in Qt Widgets: template 102's controls, the posted-message queue, the
// timers, message boxes and file dialogs that CPelirowDlg asks for.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "shell/device_change_bridge.h"
#include "shell/dialog_view.h"
#include "shell/pelirow_dlg.h"
#include "shell/posted_queue.h"
#include "shell/qt/dialog_layout.h"

class QMessageBox;
class QTimer;

namespace shell_qt {

// Posted by the device-change source (any thread); delivered as CPelirowDlg::OnDeviceChange.
inline constexpr uint32_t WM_DEVICECHANGE = shell::kDeviceChangeMessage;

class QtDialogView final : public QDialog, public shell::DialogView {
 public:
  explicit QtDialogView(QWidget* parent = nullptr);
  ~QtDialogView() override;
  QtDialogView(const QtDialogView&) = delete;
  QtDialogView& operator=(const QtDialogView&) = delete;

  // Attaches the controller and runs its OnInitDialog; the window is not shown yet.
  void Open(CPelirowDlg& dialog);
  // The window's destruction as the controller sees it (OnDestroy); then nothing more reaches it.
  void Close();

  // Tests: message boxes are built but not run; the answerer inspects each and returns the
  // button pressed (port::kIdOk or kIdCancel). Null restores real boxes.
  using MessageBoxAnswerer = std::function<int(const QMessageBox&)>;
  static void AnswerMessageBoxesWith(MessageBoxAnswerer answerer);

  // The control of that id (not IDC_STATIC), or null.
  QWidget* Control(int id) const;
  DialogBaseUnits BaseUnits() const { return units_; }
  // The timer of that id while it is armed.
  const QTimer* ArmedTimer(uintptr_t id) const;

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

  // Escape and the window's close box: the Cancel command, which the controller handles.
  void reject() override;

 private:
  void DeliverPosted();
  void ShowProgressPos();
  void Deliver(const shell::PostedMessage& message);
  int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t type);

  CPelirowDlg* dialog_ = nullptr;
  DialogBaseUnits units_;
  std::map<int, QWidget*> controls_;
  std::map<uintptr_t, std::unique_ptr<QTimer>> timers_;
  // The bar's range as set; Qt's own cannot be empty.
  int progressLower_ = 0;
  int progressUpper_ = 100;
  int progressPos_ = 0;
  bool delivering_ = false;
  shell::PostedQueue posted_;
};

}  // namespace shell_qt
