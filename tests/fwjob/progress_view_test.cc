#include "fwjob/progress_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "fwjob/progress.h"

namespace {

struct ViewCase {
  uint16_t code;
  int32_t value;
  FwProgressView view;
};

FwProgressView Status(const char* text) {
  return {.status = text};
}

FwProgressView End(const char* status, const char* verdict, bool clearBusy, bool releaseGpio) {
  return {.status = status,
          .verdict = verdict,
          .enableButtons = true,
          .clearBusy = clearBusy,
          .releaseGpio = releaseGpio};
}

TEST(FwProgressViewTest, EachCodeChangesExactlyWhatTheDialogShows) {
  const std::vector<ViewCase> cases = {
      {PROG_DOWNLOAD_PHASE, 0, Status("Download Firmware to EEPROM Page_0.")},
      {PROG_DOWNLOAD_PHASE, 1, Status("Download Firmware to EEPROM Page_1.")},
      {PROG_DOWNLOAD_PHASE, 7, Status("Download Firmware to EEPROM Page_1.")},
      {PROG_VALIDATE_PHASE, 0, Status("Validate Firmware in EEPROM Page_0.")},
      {PROG_VALIDATE_PHASE, -1, Status("Validate Firmware in EEPROM Page_1.")},
      {PROG_UPLOAD_PHASE, 0, Status("Upload Firmware from EEPROM Page_0.")},
      {PROG_UPLOAD_PHASE, 1, Status("Upload Firmware from EEPROM Page_1.")},
      {PROG_DOWNLOAD_POS, 32, {.position = 32}},
      {PROG_VALIDATE_POS, 4096, {.position = 4096}},
      {PROG_UPLOAD_POS, 0, {.position = 0}},
      {PROG_RANGE, 4096, {.rangeMax = 4096, .bytes = "4096 bytes"}},
      // The bar's maximum is 16 bits wide; the byte count is not cut.
      {PROG_RANGE, 70000, {.rangeMax = 4464, .bytes = "70000 bytes"}},
      {PROG_RANGE, 65536, {.rangeMax = 0, .bytes = "65536 bytes"}},
      {PROG_FILE_WRITE_FAIL, 0, End("Write Binary File Failure.", "NG", true, false)},
      {PROG_UPLOAD_OK, 0, End("Firmware Upload Success.", "PASS", false, false)},
      {PROG_UPLOAD_FAIL, 0, End("Firmware Upload Failure.", "NG", false, false)},
      {PROG_DOWNLOAD_OK, 0, End("Firmware Download/Validate Success.", "PASS", true, true)},
      {PROG_DOWNLOAD_FAIL, 0, End("Firmware Download/Validate Failure.", "NG", true, true)},
      {PROG_ACCESS_FAIL, 0, End("EEPROM Access Failure.", "NG", true, true)},
      {PROG_ELAPSED, 1234, {.elapsed = "1.234 secs"}},
      {PROG_ELAPSED, 60000, {.elapsed = "60.000 secs"}},
      {PROG_ELAPSED, 5, {.elapsed = "0.005 secs"}},
      {PROG_ELAPSED, 0, {.elapsed = "0 secs"}},
      {PROG_VERIFY_RANGE, 4096, {}},
      {15, 1, {}},
      {PROG_VERIFY_RESULT, 0, {}},
      {PROG_ERASE_BEGIN, 3, {}},
      {PROG_ERASE_STEP, 3, {}},
      {PROG_ERASE_RESULT, 0, {}},
      {0xFFFF, 1, {}},
  };
  for (const ViewCase& c : cases) {
    const FwProgressView view = fwjob_ProgressView(c.code, c.value);
    EXPECT_EQ(view.status, c.view.status) << "code " << c.code << " value " << c.value;
    EXPECT_EQ(view, c.view) << "code " << c.code << " value " << c.value;
  }
}

}  // namespace
