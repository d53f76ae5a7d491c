// Posted messages delivered on the window's thread in order, without a repaint per message.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <thread>

#include "fwjob/progress.h"
#include "qt_fixture.h"
#include "shell/dialog_template.h"

namespace shell_qt_test {
namespace {

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

TEST_F(QtDialogTest, ProgressFromAnotherThreadArrivesInOrderAndRepaintsCoalesced) {
  Plug({});
  Open();
  PaintCounter counter;
  // The window and a text that changes: neither may be painted once per message.
  View().installEventFilter(&counter);
  View().Control(shell::IDC_STATUS)->installEventFilter(&counter);

  constexpr int kPositions = 3000;
  std::thread worker([this] {
    View().PostMessage(fwjob::WM_FW_PROGRESS, fwjob::PROG_RANGE, kPositions);
    View().PostMessage(fwjob::WM_FW_PROGRESS, fwjob::PROG_DOWNLOAD_PHASE, 0);
    for (int i = 1; i <= kPositions; ++i) {
      View().PostMessage(fwjob::WM_FW_PROGRESS, fwjob::PROG_DOWNLOAD_POS, i);
      if (i == kPositions / 2)
        View().PostMessage(fwjob::WM_FW_PROGRESS, fwjob::PROG_DOWNLOAD_PHASE, 1);
    }
    View().PostMessage(fwjob::WM_FW_PROGRESS, fwjob::PROG_ELAPSED, 1234);
  });
  worker.join();
  ASSERT_TRUE(WaitUntil([this] { return Text(shell::IDC_TIME) == "1.234 secs"; }));
  QCoreApplication::processEvents();

  EXPECT_EQ(qobject_cast<QProgressBar*>(View().Control(shell::IDC_PROGRESS))->value(), kPositions);
  EXPECT_EQ(Text(shell::IDC_STATUS), "Download Firmware to EEPROM Page_1.");
  EXPECT_EQ(Text(shell::IDC_BYTES), "3000 bytes");
  EXPECT_LE(counter.paints, 6) << "painted per message, not per batch";
}

}  // namespace
}  // namespace shell_qt_test
