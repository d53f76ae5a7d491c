// What the dialog shows for each progress notification, and the end of a download.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "fwjob/device_connection.h"
#include "fwjob/progress.h"
#include "shell/dialog_template.h"

namespace shell_test {
namespace {

using namespace shell;

// Each test starts with one device plugged and the dialog open, so the first screen it sees is
// that of an initialised dialog.
class DialogProgressTest : public DialogTest {
 protected:
  DialogProgressTest() {
    Plug({"hid"});
    Open();
  }
};

TEST_F(DialogProgressTest, EachNotificationChangesItsControlsAndNothingElse) {
  // A field left empty means that the control must keep its content, so a case with only a code
  // and a value expects no change at all.
  struct Case {
    uint16_t code;
    int32_t value;
    std::optional<std::string> status{};
    std::optional<std::string> bytes{};
    std::optional<std::string> time{};
    std::optional<int> upper{};
    std::optional<int> pos{};
  };
  // Phase values select a page by zero or not zero: 0 gives Page_0, while 5, 1 and -1 give Page_1.
  // The range keeps only the low 16 bits for the progress bar, but the byte count shows the full
  // value: 70000 - 65536 = 4464. Elapsed time is in milliseconds, so 1234 reads as 1.234 secs.
  const std::vector<Case> cases = {
      {fwjob::PROG_DOWNLOAD_PHASE, 0, "Download Firmware to EEPROM Page_0."},
      {fwjob::PROG_DOWNLOAD_PHASE, 5, "Download Firmware to EEPROM Page_1."},
      {fwjob::PROG_VALIDATE_PHASE, -1, "Validate Firmware in EEPROM Page_1."},
      {fwjob::PROG_UPLOAD_PHASE, 1, "Upload Firmware from EEPROM Page_1."},
      {fwjob::PROG_RANGE, 4096, {}, "4096 bytes", {}, 4096},
      {fwjob::PROG_RANGE, 70000, {}, "70000 bytes", {}, 4464},
      {fwjob::PROG_DOWNLOAD_POS, 32, {}, {}, {}, {}, 32},
      {fwjob::PROG_VALIDATE_POS, 4096, {}, {}, {}, {}, 4096},
      {fwjob::PROG_UPLOAD_POS, 7, {}, {}, {}, {}, 7},
      {fwjob::PROG_ELAPSED, 1234, {}, {}, "1.234 secs"},
      {fwjob::PROG_ELAPSED, 0, {}, {}, "0 secs"},
      {fwjob::PROG_VERIFY_RANGE, 4096},
      {15, 1},
      {fwjob::PROG_VERIFY_RESULT, 0},
      {fwjob::PROG_ERASE_BEGIN, 3},
      {fwjob::PROG_ERASE_STEP, 3},
      {fwjob::PROG_ERASE_RESULT, 0},
  };
  // Texts that no notification writes, so a stray push would show.
  view_.SetControlText(IDC_TIME, "9 secs");
  view_.SetControlText(IDC_BYTES, "9 bytes");
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " value " + std::to_string(c.value));
    // Starts from the screen as the earlier cases left it and changes only the expected fields.
    // Comparing whole screens then also catches a stray change to a button, a colour or the font.
    Screen want = view_.screen();
    if (c.status) want.texts[IDC_STATUS] = *c.status;
    if (c.bytes) want.texts[IDC_BYTES] = *c.bytes;
    if (c.time) want.texts[IDC_TIME] = *c.time;
    // A new range also puts the lower bound back to 0.
    if (c.upper) want.rangeLower = 0, want.rangeUpper = *c.upper;
    if (c.pos) want.pos = *c.pos;
    // Delivered as the view delivers a posted message.
    EXPECT_TRUE(Dialog().OnWindowMessage(fwjob::WM_FW_PROGRESS, c.code, c.value));
    EXPECT_EQ(view_.screen(), want);
  }
}

TEST_F(DialogProgressTest, VerdictIsColouredAndItsFontMadeOnce) {
  EXPECT_EQ(view_.Background(IDC_VERDICT), std::nullopt);
  Dialog().OnFwProgress(fwjob::PROG_UPLOAD_OK, 0);
  EXPECT_EQ(view_.Text(IDC_VERDICT), "PASS");
  EXPECT_EQ(view_.Background(IDC_VERDICT), kPassColour);
  Dialog().OnFwProgress(fwjob::PROG_UPLOAD_FAIL, 0);
  EXPECT_EQ(view_.Text(IDC_VERDICT), "NG");
  EXPECT_EQ(view_.Background(IDC_VERDICT), kFailColour);
  // Two verdicts have been shown by now, so a count of 1 proves that the second one reused the
  // font.
  EXPECT_EQ(view_.screen().fontCalls, 1);
  EXPECT_EQ(view_.fontPixels, 32);

  EXPECT_EQ(Dialog().OnCtlColor(IDC_STATUS, "PASS"), std::nullopt) << "only the verdict box";
  // The colour depends on the exact text as well as on the control, so a text that is only part of
  // a verdict gets none.
  EXPECT_EQ(Dialog().OnCtlColor(IDC_VERDICT, "PAS"), std::nullopt);
}

TEST_F(DialogProgressTest, FinalCodesEndTheJob) {
  UseQuietWorkers();
  Write("fw.bin", Image(1024));
  // ends_busy is false for the two upload codes: they show their verdict and enable the buttons,
  // but do not end the download that is running here.
  struct Case {
    uint16_t code;
    const char* status;
    const char* verdict;
    bool ends_busy;
  };
  const Case cases[] = {
      {fwjob::PROG_FILE_WRITE_FAIL, "Write Binary File Failure.", "NG", true},
      {fwjob::PROG_UPLOAD_OK, "Firmware Upload Success.", "PASS", false},
      {fwjob::PROG_UPLOAD_FAIL, "Firmware Upload Failure.", "NG", false},
      {fwjob::PROG_DOWNLOAD_OK, "Firmware Download/Validate Success.", "PASS", true},
      {fwjob::PROG_DOWNLOAD_FAIL, "Firmware Download/Validate Failure.", "NG", true},
      {fwjob::PROG_ACCESS_FAIL, "EEPROM Access Failure.", "NG", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Dialog().OnBnClickedDownload();
    FinishJob();
    // With the quiet workers the dialog is still busy after FinishJob, so the final code delivered
    // by hand below is what changes the controls.
    ASSERT_TRUE(Dialog().Busy());
    ASSERT_FALSE(view_.Enabled(IDC_DOWNLOAD));
    EXPECT_EQ(WriteProtectBit(), 0x80u) << "the job has set it again";

    Dialog().OnFwProgress(c.code, 0);
    EXPECT_EQ(view_.Text(IDC_STATUS), c.status);
    EXPECT_EQ(view_.Text(IDC_VERDICT), c.verdict);
    EXPECT_TRUE(view_.Enabled(IDC_DOWNLOAD));
    EXPECT_TRUE(view_.Enabled(IDC_UPLOAD));
    EXPECT_EQ(Dialog().Busy(), !c.ends_busy);
    // Ends the download that an upload code has left running, so that the next case can start a
    // job of its own.
    if (Dialog().Busy()) Dialog().OnFwProgress(fwjob::PROG_DOWNLOAD_FAIL, 0);
  }
}

// The status line at a verdict: a lone device's failed write-protect restore replaces the
// verdict's text; a gang's failed devices are named after it. The verdict box stays the job's.
TEST_F(DialogProgressTest, TheVerdictsStatusNamesWhatWentWrongOnWhichDevice) {
  Plug({"hid"});
  Open();
  // Packs device index, final code and write-protect outcome into the single integer that a
  // progress notification can carry. The code is narrowed to 8 bits on the way.
  const auto result = [](uint8_t index, uint16_t code, uint8_t protect) {
    return fwjob::FwDeviceResult{index, static_cast<uint8_t>(code), protect}.Value();
  };
  struct Case {
    std::vector<int32_t> results;
    uint16_t verdict;
    const char* status;
    const char* box;
  };
  // Devices are named by their zero-based index: in the third case device 0 passes, and 1 and 2
  // are listed. The last case reports devices 0 and 1 only, so a failure of device 2 remembered
  // from the case before would show up as an extra NG text.
  const Case cases[] = {
      {{result(0, fwjob::PROG_DOWNLOAD_OK, fwjob::FwDeviceResult::kProtectReadFailed)},
       fwjob::PROG_DOWNLOAD_OK,
       "GPIO Read Error...",
       "PASS"},
      {{result(0, fwjob::PROG_DOWNLOAD_FAIL, fwjob::FwDeviceResult::kProtectWriteFailed)},
       fwjob::PROG_DOWNLOAD_FAIL,
       "GPIO Write Error...",
       "NG"},
      {{result(0, fwjob::PROG_DOWNLOAD_OK, 0), result(1, fwjob::PROG_ACCESS_FAIL, 0),
        result(2, fwjob::PROG_DOWNLOAD_FAIL, 0)},
       fwjob::PROG_ACCESS_FAIL,
       "EEPROM Access Failure. NG: devices 1 and 2.",
       "NG"},
      {{result(0, fwjob::PROG_DOWNLOAD_OK, 0), result(1, fwjob::PROG_DOWNLOAD_OK, 0)},
       fwjob::PROG_DOWNLOAD_OK,
       "Firmware Download/Validate Success.",
       "PASS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The results go first, because the status text is put together when the verdict code arrives.
    for (const int32_t value : c.results)
      Dialog().OnFwProgress(fwjob::PROG_DEVICE_RESULT, value);
    Dialog().OnFwProgress(c.verdict, 0);
    EXPECT_EQ(view_.Text(IDC_STATUS), c.status);
    EXPECT_EQ(view_.Text(IDC_VERDICT), c.box);
  }
}

}  // namespace
}  // namespace shell_test
