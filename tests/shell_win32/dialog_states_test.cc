// The real window through a download over an emulated bridge: what the operator sees with no
// device, ready, after PASS and after NG, captured as BMPs in the build tree and checked by pixel.
#include <gtest/gtest.h>

#include "shell/dialog_fixture.h"
#include "shell/dialog_template.h"
#include "win32_fixture.h"
// after windows.h
#include <commctrl.h>

namespace shell_win32_test {
namespace {

using namespace shell;

constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};

class Win32DialogStatesTest : public Win32DialogTest {
 protected:
  int ProgressPos() {
    return static_cast<int>(
        SendMessageW(GetDlgItem(View().Handle(), IDC_PROGRESS), PBM_GETPOS, 0, 0));
  }
  // Inside the verdict box, clear of its edge and of the text in its middle.
  POINT VerdictInside() {
    const RECT box = ControlRect(IDC_VERDICT);
    return {box.left + 5, box.bottom - 5};
  }
  static Rgb DialogFace() {
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    return {GetRValue(face), GetGValue(face), GetBValue(face)};
  }
  // The verdict's text is black: some pixel of the box is.
  bool VerdictHasBlackText(const Picture& window) {
    const RECT box = ControlRect(IDC_VERDICT);
    for (int y = box.top + 3; y < box.bottom - 3; ++y) {
      for (int x = box.left + 3; x < box.right - 3; ++x) {
        if (window.At({x, y}) == Rgb{0, 0, 0}) return true;
      }
    }
    return false;
  }
  // The caption bar, right of the title and left of the frame's buttons, is drawn in one of the
  // caption colours (active or not, either end of the gradient).
  static void ExpectCaptionBar(const Picture& window) {
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    const Rgb bar = window.At({window.width - 4 * GetSystemMetrics(SM_CXSIZE),
                               GetSystemMetrics(SM_CYFIXEDFRAME) + caption / 2});
    bool match = false;
    for (const int element : {COLOR_ACTIVECAPTION, COLOR_INACTIVECAPTION,
                              COLOR_GRADIENTACTIVECAPTION, COLOR_GRADIENTINACTIVECAPTION}) {
      const COLORREF colour = GetSysColor(element);
      match = match || bar == Rgb{GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    }
    EXPECT_TRUE(match) << int(bar.r) << "," << int(bar.g) << "," << int(bar.b);
  }
  int VerdictFontHeight() {
    const auto font = reinterpret_cast<HFONT>(
        SendMessageW(GetDlgItem(View().Handle(), IDC_VERDICT), WM_GETFONT, 0, 0));
    LOGFONTW logfont{};
    GetObjectW(font, sizeof logfont, &logfont);
    return logfont.lfHeight;
  }
};

TEST_F(Win32DialogStatesTest, WithoutADeviceTheButtonsAreOff) {
  Plug({});
  Open();
  const Picture window = Capture("no-device");
  EXPECT_EQ(Text(IDC_STATUS), kInitFailureText);
  EXPECT_FALSE(Enabled(IDC_DOWNLOAD));
  EXPECT_FALSE(Enabled(IDC_UPLOAD));
  EXPECT_EQ(Text(IDC_VERDICT), "");
  EXPECT_EQ(window.At(VerdictInside()), DialogFace());
  EXPECT_NE(SendMessageW(View().Handle(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(View().Handle(), WM_GETICON, ICON_SMALL, 0), 0);
}

// No emulation: the system's own backends look for bridges, and there are none under Wine.
TEST_F(Win32DialogStatesTest, WithoutEmulationAndNoBridgeAttachedInitialisationFails) {
  Open();
  if (Dialog().DeviceOpen()) GTEST_SKIP() << "a bridge is attached to this machine";
  EXPECT_EQ(Text(IDC_STATUS), kInitFailureText);
  EXPECT_FALSE(Enabled(IDC_DOWNLOAD));
}

TEST_F(Win32DialogStatesTest, ADownloadEndsInAGreenPass) {
  Plug({"hid,state=" + StateWithVersion(0x12, 0x34)});
  Write("a.bin", shell_test::Image(2048));
  Open();
  const Picture ready = Capture("ready");
  EXPECT_EQ(Text(IDC_STATUS), std::string(kInitSuccessText) + " (v12.34)");
  EXPECT_TRUE(Enabled(IDC_DOWNLOAD));
  EXPECT_EQ(ready.At(VerdictInside()), DialogFace());
  ExpectCaptionBar(ready);

  Click(IDC_DOWNLOAD);
  ASSERT_TRUE(WaitForVerdict());
  const Picture pass = Capture("pass");
  EXPECT_EQ(Text(IDC_VERDICT), "PASS");
  EXPECT_EQ(Text(IDC_STATUS), "Firmware Download/Validate Success.");
  EXPECT_EQ(Text(IDC_FILE_NAME), (Folder() / "a.bin").string());
  EXPECT_EQ(ProgressPos(), 2048);
  EXPECT_TRUE(Enabled(IDC_DOWNLOAD));
  EXPECT_EQ(pass.At(VerdictInside()), kGreen);
  EXPECT_TRUE(VerdictHasBlackText(pass));
  EXPECT_EQ(VerdictFontHeight(), -32);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Win32DialogStatesTest, AFailedValidationIsRedAndARefusedStartClearsIt) {
  Plug({"hid,corrupt-reads"});
  Write("a.bin", shell_test::Image(1024));
  Open();
  Click(IDC_DOWNLOAD);
  ASSERT_TRUE(WaitForVerdict());
  const Picture ng = Capture("ng");
  EXPECT_EQ(Text(IDC_VERDICT), "NG");
  EXPECT_EQ(Text(IDC_STATUS), "Firmware Download/Validate Failure.");
  EXPECT_EQ(ng.At(VerdictInside()), kRed);
  EXPECT_TRUE(VerdictHasBlackText(ng));

  // A corrupt image: the start asks, Cancel refuses, and the dialog is ready again at once.
  Write("a.bin", shell_test::Image(1024, /*good_checksum=*/false));
  answers_.push_back(port::kIdCancel);
  Click(IDC_DOWNLOAD);
  EXPECT_EQ(boxes_,
            (std::vector<ShownBox>{{"Firmware Download", "File 0 CRC Checksum Error! Continue?",
                                    port::kMbOkCancel | port::kMbIconExclamation}}));
  EXPECT_FALSE(Dialog().Busy());
  EXPECT_TRUE(Enabled(IDC_DOWNLOAD));
  EXPECT_EQ(Text(IDC_VERDICT), "");
  EXPECT_EQ(Capture("refused").At(VerdictInside()), DialogFace());
}

}  // namespace
}  // namespace shell_win32_test
