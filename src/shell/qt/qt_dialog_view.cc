/*
 * Connects a CPelirowDlg controller to Qt widgets: clicks, timer ticks and posted messages go in
 * through dialog_, and the controller's requests come back as calls on the controls. Nothing
 * reaches the controller before Open, and Close cuts it off by clearing dialog_, which the
 * handlers check. PostMessage only queues, from any thread; DeliverPosted takes the messages on
 * the window's thread. While it runs, delivering_ holds back updates of the progress bar, and a
 * message box opened from a handler rearms the queue so that messages keep flowing.
 */
#include "shell/qt/qt_dialog_view.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace shell_qt {
namespace {

using shell::DialogTemplate;

QtDialogView::MessageBoxAnswerer& Answerer() {
  static QtDialogView::MessageBoxAnswerer answerer;
  return answerer;
}

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString FilterText(const shell::FileFilter& filter) {
  // Qt takes the patterns from the last parenthesised group.
  return ToQString(filter.description) + " (" + ToQString(filter.pattern) + ")";
}

// Qt reports a cancelled file dialog as an empty path.
std::optional<std::string> Chosen(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

}  // namespace

QtDialogView::QtDialogView(QWidget* parent)
    : QDialog(parent), posted_([this] {
        // The wake may run on any pushing thread, so it only queues a call to the window's own
        // thread. Its result tells the queue whether that call was arranged.
        return QMetaObject::invokeMethod(
            this, [this] { DeliverPosted(); }, Qt::QueuedConnection);
      }) {
  const DialogTemplate& dialog = shell::PelirowDialogTemplate();
  // The font comes first: the units are measured from it, and the controls and the window size are
  // computed from the units.
  setFont(DialogFont(dialog));
  units_ = BaseUnitsOf(font());
  setWindowTitle(ToQString(dialog.caption));
  controls_ = CreateControls(dialog, units_, *this);
  setFixedSize(DialogRectToPixels(units_, 0, 0, dialog.cx, dialog.cy).size());
  setSizeGripEnabled(false);
  for (const auto& [id, control] : controls_) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      QObject::connect(button, &QAbstractButton::clicked, this, [this, id = id] {
        if (dialog_ != nullptr) dialog_->OnCommand(id);
      });
    }
  }
}

// Also covers a view that was never opened, for which Close returns before it reaches the queue.
QtDialogView::~QtDialogView() {
  posted_.Close();
}

void QtDialogView::Open(CPelirowDlg& dialog) {
  dialog_ = &dialog;
  // The view is attached before OnInitDialog so that the controller can already reach its controls
  // there.
  dialog.AttachView(this);
  dialog.OnInitDialog();
}

void QtDialogView::Close() {
  if (dialog_ == nullptr) return;
  for (auto& [id, timer] : timers_)
    timer->stop();
  // OnDestroy runs while dialog_ is still set, with the timers already stopped; a second Close
  // finds null and does nothing.
  dialog_->OnDestroy();
  dialog_ = nullptr;
  posted_.Close();
}

void QtDialogView::AnswerMessageBoxesWith(MessageBoxAnswerer answerer) {
  Answerer() = std::move(answerer);
}

QWidget* QtDialogView::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

const QTimer* QtDialogView::ArmedTimer(uintptr_t id) const {
  const auto it = timers_.find(id);
  // A killed timer stays in the map, so being found is not enough.
  return it != timers_.end() && it->second->isActive() ? it->second.get() : nullptr;
}

bool QtDialogView::PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  return posted_.Push({msg, wparam, lparam});
}

void QtDialogView::DeliverPosted() {
  // A progress bar repaints at once on every visible step: show a batch's last position only.
  const bool nested = delivering_;
  // A message box opened by a handler can run this method again inside the outer call. Restoring
  // the former value, not false, keeps the outer batch holding back the bar.
  delivering_ = true;
  posted_.DeliverAll([this](const shell::PostedMessage& m) { Deliver(m); });
  delivering_ = nested;
  ShowProgressPos();
}

void QtDialogView::ShowProgressPos() {
  if (auto* bar = qobject_cast<QProgressBar*>(Control(shell::IDC_PROGRESS)))
    bar->setValue(progressPos_);
}

void QtDialogView::Deliver(const shell::PostedMessage& message) {
  // Messages left in a batch after Close are dropped here.
  if (dialog_ == nullptr) return;
  if (message.msg == WM_DEVICECHANGE) {
    dialog_->OnDeviceChange();
  } else {
    dialog_->OnWindowMessage(message.msg, message.wparam, message.lparam);
  }
}

int QtDialogView::MessageBox(std::string_view text, std::string_view caption, uint32_t type) {
  // A blocking queued call to the current thread would deadlock, hence the direct call. For other
  // threads the window's thread must be running its event loop, or they wait until it does.
  if (QThread::currentThread() == thread()) return ShowMessageBox(text, caption, type);
  // A box belongs to the user-interface thread; another thread waits for its answer there.
  int answer = port::kIdCancel;
  QMetaObject::invokeMethod(
      this, [&] { answer = ShowMessageBox(text, caption, type); }, Qt::BlockingQueuedConnection);
  return answer;
}

int QtDialogView::ShowMessageBox(std::string_view text, std::string_view caption, uint32_t type) {
  // The outer DeliverAll is held up in this handler and the queue still counts as woken, so
  // without Rearm nothing would be delivered while the box is open.
  if (delivering_) posted_.Rearm();
  // The low four bits of type choose the buttons and the next four the icon: 0x31 splits into 0x1
  // and 0x30.
  const bool okCancel = (type & 0xF) == port::kMbOkCancel;
  QMessageBox box(QMessageBox::NoIcon, ToQString(caption), ToQString(text),
                  okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
  if ((type & 0xF0) == port::kMbIconExclamation) box.setIcon(QMessageBox::Warning);
  box.setDefaultButton(QMessageBox::Ok);
  // With a single OK button, Escape counts as OK, so such a box returns kIdOk however it is
  // dismissed.
  box.setEscapeButton(okCancel ? QMessageBox::Cancel : QMessageBox::Ok);
  if (Answerer()) return Answerer()(box);
  return box.exec() == QMessageBox::Ok ? port::kIdOk : port::kIdCancel;
}

std::string QtDialogView::GetControlText(int id) const {
  const QWidget* control = Control(id);
  if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text().toStdString();
  if (const auto* button = qobject_cast<const QAbstractButton*>(control))
    return button->text().toStdString();
  // Other controls, such as the progress bar, keep their window text in the accessible name.
  if (control != nullptr) return control->accessibleName().toStdString();
  return {};
}

void QtDialogView::SetControlText(int id, std::string_view text) {
  QWidget* control = Control(id);
  if (auto* label = qobject_cast<QLabel*>(control)) {
    const QString value = ToQString(text);
    // Unchanged text also skips the colour query below.
    if (label->text() == value) return;
    label->setText(value);
    // The colour follows the text, as a static control asks for its colours when it repaints.
    if (dialog_ != nullptr) SetControlBackground(id, dialog_->OnCtlColor(id, text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(ToQString(text));
  } else if (control != nullptr) {
    control->setAccessibleName(ToQString(text));
  }
}

void QtDialogView::EnableControl(int id, bool enable) {
  if (QWidget* control = Control(id)) control->setEnabled(enable);
}

void QtDialogView::ShowControl(int id, bool show) {
  if (QWidget* control = Control(id)) control->setVisible(show);
}

void QtDialogView::SetControlFontPixels(int id, int pixels) {
  QWidget* control = Control(id);
  if (control == nullptr || pixels <= 0) return;
  QFont font = control->font();
  font.setPixelSize(pixels);
  control->setFont(font);
}

void QtDialogView::SetControlBackground(int id, std::optional<shell::Rgb> colour) {
  QWidget* control = Control(id);
  if (control == nullptr) return;
  if (!colour) {
    // An empty palette returns the control to its inherited colours.
    control->setPalette(QPalette());
    control->setAutoFillBackground(false);
    return;
  }
  QPalette palette = control->palette();
  palette.setColor(QPalette::Window, QColor(colour->r, colour->g, colour->b));
  palette.setColor(QPalette::WindowText, Qt::black);
  control->setPalette(palette);
  // A label does not fill its background by itself, so the palette alone would show no colour.
  control->setAutoFillBackground(true);
}

void QtDialogView::SetProgressRange(int lower, int upper) {
  auto* bar = qobject_cast<QProgressBar*>(Control(shell::IDC_PROGRESS));
  if (bar == nullptr) return;
  progressLower_ = lower;
  // A reversed range collapses to an empty one at lower: 10 to 3 is kept as 10 to 10, Qt gets 10
  // to 11, and the position is clamped to 10.
  progressUpper_ = std::max(upper, lower);
  // An empty range shows an empty bar; Qt would animate 0 to 0 as "busy".
  bar->setRange(lower, std::max(upper, lower + 1));
  SetProgressPos(progressPos_);
}

void QtDialogView::SetProgressPos(int pos) {
  auto* bar = qobject_cast<QProgressBar*>(Control(shell::IDC_PROGRESS));
  if (bar == nullptr) return;
  // Outside the range the position goes to the nearer end; Qt would ignore it.
  progressPos_ = std::clamp(pos, progressLower_, progressUpper_);
  // During a delivery the position is only stored; DeliverPosted shows it at the end.
  if (!delivering_) ShowProgressPos();
}

void QtDialogView::SetIcon(int resource_id) {
  if (resource_id == shell::IDR_MAINFRAME)
    setWindowIcon(QIcon(QStringLiteral(":/pelirow/pelirow.png")));
}

void QtDialogView::Invalidate() {
  update();
}

void QtDialogView::SetTimer(uintptr_t id, uint32_t period_ms) {
  // Setting an existing id restarts its timer with the new period; the connection is made just
  // once, so a tick is not reported twice.
  std::unique_ptr<QTimer>& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, this, [this, id] {
      if (dialog_ != nullptr) dialog_->OnTimer(id);
    });
  }
  timer->start(static_cast<int>(std::min<uint32_t>(period_ms, INT32_MAX)));
}

void QtDialogView::KillTimer(uintptr_t id) {
  const auto it = timers_.find(id);
  // The timer is stopped but kept, so a handler can kill its own timer without destroying the
  // object that is emitting the signal.
  if (it != timers_.end()) it->second->stop();
}

std::optional<std::string> QtDialogView::AskOpenFile(const shell::FileFilter& filter) {
  return Chosen(QFileDialog::getOpenFileName(this, QString(), QString(), FilterText(filter)));
}

std::optional<std::string> QtDialogView::AskSaveFile(const shell::FileFilter& filter) {
  // The dialog asks before an existing file is replaced, and adds no extension.
  return Chosen(QFileDialog::getSaveFileName(this, QString(), QString(), FilterText(filter)));
}

void QtDialogView::EndDialog(int result) {
  done(result);
}

void QtDialogView::PostQuitMessage() {
  // Like WM_QUIT: the dialog ends once the current handler has returned.
  QMetaObject::invokeMethod(
      this, [this] { done(shell::IDCANCEL); }, Qt::QueuedConnection);
}

void QtDialogView::reject() {
  // When OnCommand returns true the window stays open until the controller ends it; EndDialog
  // calls done directly and so does not come back here.
  if (dialog_ == nullptr || !dialog_->OnCommand(shell::IDCANCEL)) QDialog::reject();
}

}  // namespace shell_qt
