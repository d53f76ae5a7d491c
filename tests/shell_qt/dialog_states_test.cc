// The real window through a download over an emulated bridge: what the operator sees with no
// device, ready, mid-job, after PASS and after NG, saved as PNGs in the build tree.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "qt_fixture.h"
#include "shell/dialog_fixture.h"
#include "shell/dialog_template.h"

namespace shell_qt_test {
namespace {

using namespace shell;

const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

class QtDialogStatesTest : public QtDialogTest {
 protected:
  void PressDownload() { qobject_cast<QPushButton*>(View().Control(IDC_DOWNLOAD))->click(); }
  int ProgressValue() { return qobject_cast<QProgressBar*>(View().Control(IDC_PROGRESS))->value(); }
  void ExpectVerdictColour(const QImage& window, const QColor& colour) {
    EXPECT_EQ(VerdictBackground(window), colour);
    EXPECT_EQ(View().Control(IDC_VERDICT)->palette().color(QPalette::WindowText), Qt::black);
  }
};

TEST_F(QtDialogStatesTest, WithoutADeviceTheButtonsAreOff) {
  Plug({});
  Open();
  const QImage window = Grab("no-device");
  EXPECT_EQ(Text(IDC_STATUS), kInitFailureText);
  EXPECT_FALSE(Enabled(IDC_DOWNLOAD));
  EXPECT_FALSE(Enabled(IDC_UPLOAD));
  EXPECT_EQ(Text(IDC_VERDICT), "");
  EXPECT_EQ(VerdictBackground(window), DialogBackground());
  EXPECT_FALSE(View().windowIcon().isNull());
}

// No emulation: the system's own backends look for bridges, and there are none on a build machine.
TEST_F(QtDialogStatesTest, WithoutEmulationAndNoBridgeAttachedInitialisationFails) {
  Open();
  if (Dialog().DeviceOpen()) GTEST_SKIP() << "a bridge is attached to this machine";
  EXPECT_EQ(Text(IDC_STATUS), kInitFailureText);
  EXPECT_FALSE(Enabled(IDC_DOWNLOAD));
}

TEST_F(QtDialogStatesTest, ADownloadShowsItsProgressAndAGreenPass) {
  // A device with firmware v12.34 in its EEPROM, and real-time latencies, so that the job is
  // still running when the window is looked at.
  Plug({"hid,timing=usb-fs,realtime,state=" + StateWithVersion(0x12, 0x34)});
  Write("a.bin", shell_test::Image(2048));
  Open();
  Grab("ready");
  EXPECT_EQ(Text(IDC_STATUS), std::string(kInitSuccessText) + " (v12.34)");
  EXPECT_TRUE(Enabled(IDC_DOWNLOAD));

  PressDownload();
  ASSERT_TRUE(WaitUntil([this] { return ProgressValue() > 0; }));
  ASSERT_TRUE(Dialog().Busy());
  Grab("downloading");
  EXPECT_FALSE(Enabled(IDC_DOWNLOAD));
  EXPECT_EQ(Text(IDC_VERDICT), "");

  ASSERT_TRUE(WaitForVerdict());
  const QImage window = Grab("pass");
  EXPECT_EQ(Text(IDC_VERDICT), "PASS");
  EXPECT_EQ(Text(IDC_STATUS), "Firmware Download/Validate Success.");
  EXPECT_EQ(ProgressValue(), 2048);
  EXPECT_TRUE(Enabled(IDC_DOWNLOAD));
  ExpectVerdictColour(window, kGreen);
  EXPECT_EQ(View().Control(IDC_VERDICT)->font().pixelSize(), 32);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(QtDialogStatesTest, AFailedValidationIsRedAndABadImageClearsTheVerdict) {
  Plug({"hid,corrupt-reads"});
  Write("a.bin", shell_test::Image(1024));
  Open();
  PressDownload();
  ASSERT_TRUE(WaitForVerdict());
  const QImage ng = Grab("ng");
  EXPECT_EQ(Text(IDC_VERDICT), "NG");
  EXPECT_EQ(Text(IDC_STATUS), "Firmware Download/Validate Failure.");
  ExpectVerdictColour(ng, kRed);

  // A corrupt image: the start asks, Cancel refuses, and the dialog is ready again at once.
  Write("a.bin", shell_test::Image(1024, /*good_checksum=*/false));
  answers_.push_back(port::kIdCancel);
  PressDownload();
  EXPECT_EQ(
      boxes_,
      (std::vector<ShownBox>{{"Firmware Download", "File 0 CRC Checksum Error! Continue?", true}}));
  EXPECT_FALSE(Dialog().Busy());
  EXPECT_TRUE(Enabled(IDC_DOWNLOAD));
  EXPECT_EQ(Text(IDC_VERDICT), "");
  const QImage cleared = Grab("refused");
  EXPECT_EQ(VerdictBackground(cleared), DialogBackground());
}

}  // namespace
}  // namespace shell_qt_test
