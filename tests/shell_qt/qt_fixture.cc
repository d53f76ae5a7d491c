/*
 * Runs the dialog's real window inside a test, with message boxes recorded and answered from a
 * queue. Plug comes before Open, which ties controller, view and hot plug together; the waits then
 * pump the event loop on the test's thread, so queued work is delivered only while a test waits or
 * grabs.
 */
#include "qt_fixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>

namespace shell_qt_test {

using shell_qt::QtDialogView;

QtDialogTest::QtDialogTest() {
  QtDialogView::AnswerMessageBoxesWith([this](const QMessageBox& box) {
    boxes_.push_back({box.windowTitle().toStdString(), box.text().toStdString(),
                      box.standardButtons().testFlag(QMessageBox::Cancel)});
    // With no answer queued, a box gets OK, so unexpected boxes do not block the test but still
    // show up in boxes_.
    if (answers_.empty()) return port::kIdOk;
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
  });
}

QtDialogTest::~QtDialogTest() {
  // The view goes before the controller it was opened on. The answer function captures this
  // fixture, so it is removed last, after boxes raised while closing.
  if (view_) view_->Close();
  view_.reset();
  dialog_.reset();
  hotPlug_.reset();
  QtDialogView::AnswerMessageBoxesWith(nullptr);
}

void QtDialogTest::Plug(const std::vector<std::string>& devices) {
  ASSERT_NO_FATAL_FAILURE(StartSession(devices));
  hotPlug_ = std::make_unique<shell_qt::EmulatedHotPlug>(Session());
}

QtDialogView& QtDialogTest::Open() {
  dialog_ = std::make_unique<CPelirowDlg>();
  view_ = std::make_unique<QtDialogView>();
  view_->Open(*dialog_);
  if (hotPlug_) hotPlug_->Watch(view_.get());
  view_->show();
  QCoreApplication::processEvents();
  return *view_;
}

bool QtDialogTest::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    // The condition is tested before the clock, so one that already holds succeeds without
    // processing events.
    if (clock.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

bool QtDialogTest::WaitForVerdict() {
  // A verdict text alone is not enough: the job must also have ended.
  return WaitUntil([this] { return !Text(shell::IDC_VERDICT).empty() && !Dialog().Busy(); });
}

QImage QtDialogTest::Grab(const char* name) {
  QCoreApplication::processEvents();
  const QImage image = view_->grab().toImage();
  const QString dir = QStringLiteral(PELIROW_TEST_OUTPUT_DIR);
  QDir().mkpath(dir);
  EXPECT_TRUE(image.save(dir + "/" + name + ".png")) << name;
  return image;
}

QColor QtDialogTest::VerdictBackground(const QImage& window) const {
  const QRect box = view_->Control(shell::IDC_VERDICT)->geometry();
  return window.pixelColor(box.left() + 5, box.bottom() - 4);
}

QColor QtDialogTest::DialogBackground() const {
  return view_->palette().color(QPalette::Window);
}

std::string QtDialogTest::Text(int id) const {
  return view_->GetControlText(id);
}

bool QtDialogTest::Enabled(int id) const {
  return view_->Control(id)->isEnabled();
}

}  // namespace shell_qt_test
