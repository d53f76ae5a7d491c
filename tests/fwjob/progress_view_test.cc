/*
 * Pins down the texts shown for a job. fwjob_ProgressView turns one progress code and its value
 * into the dialog fields to change, while fwjob_JobStatus and fwjob_DeviceStatus turn device
 * results into a status line after the verdict. The tests call these functions directly and
 * compare what they return with exact strings, so neither a window nor a device is involved.
 */
#include "fwjob/progress_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fwjob/progress.h"

using namespace fwjob;

namespace {

struct ViewCase {
  uint16_t code;
  int32_t value;
  FwProgressView view;
};

// Fields not named here keep their defaults, so comparing whole views also proves that nothing but
// the status changes.
FwProgressView Status(const char* text) {
  return {.status = text};
}

FwProgressView End(const char* status, const char* verdict, bool clearBusy) {
  return {.status = status, .verdict = verdict, .enableButtons = true, .clearBusy = clearBusy};
}

TEST(FwProgressViewTest, EachCodeChangesExactlyWhatTheDialogShows) {
  // In the phase rows 0 names Page_0, and the other values tried, 1, 7 and -1, name Page_1.
  // Elapsed values are thousandths of a second: 5 gives 0.005, but 0 gives a bare "0 secs". The
  // rows with an empty view must leave the dialog as it is.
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
      {PROG_FILE_WRITE_FAIL, 0, End("Write Binary File Failure.", "NG", true)},
      {PROG_UPLOAD_OK, 0, End("Firmware Upload Success.", "PASS", false)},
      {PROG_UPLOAD_FAIL, 0, End("Firmware Upload Failure.", "NG", false)},
      {PROG_DOWNLOAD_OK, 0, End("Firmware Download/Validate Success.", "PASS", true)},
      {PROG_DOWNLOAD_FAIL, 0, End("Firmware Download/Validate Failure.", "NG", true)},
      {PROG_ACCESS_FAIL, 0, End("EEPROM Access Failure.", "NG", true)},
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
    // Compared by itself first, so that a wrong text is reported as text before the whole view is
    // checked.
    EXPECT_EQ(view.status, c.view.status) << "code " << c.code << " value " << c.value;
    EXPECT_EQ(view, c.view) << "code " << c.code << " value " << c.value;
  }
}

// What the status line says once a job's verdict has come, from its devices' results.
TEST(FwProgressViewTest, JobStatusNamesWhatFailedOnWhichDevice) {
  const FwDeviceResult passed{0, PROG_DOWNLOAD_OK, FwDeviceResult::kProtectRestored};
  const FwDeviceResult stuck{1, PROG_ACCESS_FAIL, FwDeviceResult::kProtectRestored};
  const FwDeviceResult unprotected{3, PROG_DOWNLOAD_OK, FwDeviceResult::kProtectWriteFailed};
  const std::string ok = "Firmware Download/Validate Success.";
  const std::string access = "EEPROM Access Failure.";
  struct Case {
    std::string status;
    std::vector<FwDeviceResult> results;
    std::string expected;
  };
  // A single result adds no device number. With three, the line lists device 1 for its final code
  // and device 3 for its protect result, although 3 ended with a passing code. An empty list
  // leaves the status as given.
  const std::vector<Case> cases = {
      {ok, {passed}, ok},
      {ok, {unprotected}, "GPIO Write Error..."},
      {access, {stuck}, access},
      {ok, {passed, passed}, ok},
      {access, {passed, stuck, unprotected}, access + " NG: devices 1 and 3."},
      {ok, {}, ok},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fwjob_JobStatus(c.status, c.results), c.expected) << c.results.size() << " devices";

  EXPECT_EQ(fwjob_DeviceStatus(stuck), access);
  EXPECT_EQ(fwjob_DeviceStatus({2, PROG_ERASE_RESULT, 0}), "Flash Erase Failure.");
  EXPECT_EQ(fwjob_DeviceStatus({2, FwDeviceResult::kNoFinalCode, 0}), "No Verdict.");
  EXPECT_EQ(fwjob_DeviceStatus({2, PROG_DOWNLOAD_OK, FwDeviceResult::kProtectReadFailed}),
            "GPIO Read Error...");
  // A failing code and a failed protect step are both told, code first; with a passing code, as
  // above, the GPIO text stands alone.
  EXPECT_EQ(fwjob_DeviceStatus({2, PROG_ACCESS_FAIL, FwDeviceResult::kProtectReadFailed}),
            "EEPROM Access Failure. GPIO Read Error...");
  // The result travels in one message value and comes back whole.
  EXPECT_EQ(FwDeviceResult::FromValue(unprotected.Value()), unprotected);
}

}  // namespace
