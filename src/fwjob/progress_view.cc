/*
 * Translates worker notifications into screen changes, and device results into status text.
 * fwjob_ProgressView starts from an empty view and fills only what the code affects; the codes
 * that end a job go through shared verdict helpers. The status functions build on the same texts:
 * one describes a single device, the other completes the job's line from all results. No state is
 * kept between calls.
 */
#include "fwjob/progress_view.h"

#include <cstdio>
#include <vector>

#include "fwjob/job_targets.h"
#include "fwjob/progress.h"

namespace fwjob {

namespace {

std::string PageText(const char* action, int32_t page) {
  return std::string(action) + (page == 0 ? " Page_0." : " Page_1.");
}

// Enables the buttons but leaves clearBusy false; a caller that needs it sets it afterwards.
FwProgressView Verdict(const char* status, const char* verdict) {
  FwProgressView view;
  view.status = status;
  view.verdict = verdict;
  view.enableButtons = true;
  return view;
}

// A download's end: the operator may start again and the boot memory is protected again.
FwProgressView DownloadEnd(const char* status, const char* verdict) {
  FwProgressView view = Verdict(status, verdict);
  view.clearBusy = true;
  return view;
}

// Null means there is no error to show, which also covers values other than the two failures.
const char* RestoreError(uint8_t protect) {
  switch (protect) {
    case FwDeviceResult::kProtectReadFailed:
      return kGpioReadErrorText;
    case FwDeviceResult::kProtectWriteFailed:
      return kGpioWriteErrorText;
    default:
      return nullptr;
  }
}

// Text beyond 47 characters is cut off. The type of value must match the conversion in format,
// because the compiler cannot check a format passed as a parameter.
std::string Printf(const char* format, auto value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

FwProgressView fwjob_ProgressView(uint16_t code, int32_t value) {
  FwProgressView view;
  switch (code) {
    case PROG_DOWNLOAD_PHASE:
      view.status = PageText("Download Firmware to EEPROM", value);
      break;
    case PROG_VALIDATE_PHASE:
      view.status = PageText("Validate Firmware in EEPROM", value);
      break;
    case PROG_UPLOAD_PHASE:
      view.status = PageText("Upload Firmware from EEPROM", value);
      break;
    case PROG_DOWNLOAD_POS:
    case PROG_VALIDATE_POS:
    case PROG_UPLOAD_POS:
      view.position = value;
      break;
    case PROG_RANGE:
      // The bar takes a 16-bit maximum; the byte count shows the whole value.
      view.rangeMax = static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
      view.bytes = Printf("%d bytes", value);
      break;
    case PROG_FILE_WRITE_FAIL:
      view = Verdict("Write Binary File Failure.", "NG");
      view.clearBusy = true;
      break;
    case PROG_UPLOAD_OK:
      view = Verdict("Firmware Upload Success.", "PASS");
      break;
    case PROG_UPLOAD_FAIL:
      view = Verdict("Firmware Upload Failure.", "NG");
      break;
    case PROG_DOWNLOAD_OK:
      view = DownloadEnd("Firmware Download/Validate Success.", "PASS");
      break;
    case PROG_DOWNLOAD_FAIL:
      view = DownloadEnd("Firmware Download/Validate Failure.", "NG");
      break;
    case PROG_ACCESS_FAIL:
      view = DownloadEnd("EEPROM Access Failure.", "NG");
      break;
    case PROG_ELAPSED:
      // 1500 gives "1.500 secs"; 0 is shown without decimals.
      view.elapsed = value == 0 ? std::string("0 secs")
                                : Printf("%2.3f secs", static_cast<double>(value / 1000.0f));
      break;
    default:
      break;
  }
  return view;
}

namespace {

std::string FinalText(uint8_t finalCode) {
  // The view sets no status for verify and erase results, so those fall through to the switch
  // below; kNoFinalCode ends in its default.
  if (std::optional<std::string> text = fwjob_ProgressView(finalCode, 0).status) return *text;
  switch (finalCode) {
    case PROG_VERIFY_RESULT:
      return "Flash Verify Failure.";
    case PROG_ERASE_RESULT:
      return "Flash Erase Failure.";
    default:
      return "No Verdict.";
  }
}

}  // namespace

std::string fwjob_DeviceStatus(const FwDeviceResult& result) {
  const char* error = RestoreError(result.protect);
  // For a validated device the restore error replaces the success text, which would otherwise hide
  // it. A failed device keeps both: "Firmware Download/Validate Failure. GPIO Write Error..."
  if (result.Validated() && error != nullptr) return error;
  std::string status = FinalText(result.finalCode);
  if (error != nullptr) status += std::string(" ") + error;
  return status;
}

std::string fwjob_JobStatus(const std::string& status, std::span<const FwDeviceResult> results) {
  // The restore error wins here even over a failure text in status.
  if (results.size() == 1) {
    const char* error = RestoreError(results.front().protect);
    return error != nullptr ? error : status;
  }
  // Passed() also requires restored protection, so a device that validated but failed its restore
  // is listed. Devices 1 and 3 failing append " NG: devices 1 and 3."; empty results leave status
  // unchanged.
  std::vector<int> failed;
  for (const FwDeviceResult& result : results)
    if (!result.Passed()) failed.push_back(result.index);
  if (failed.empty()) return status;
  return status + " NG: " + fwjob_DeviceList(failed) + ".";
}

}  // namespace fwjob
