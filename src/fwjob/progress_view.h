// What one progress notification changes on screen, free of any toolkit, so that the dialog and
// the command line show a job the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fwjob/progress.h"

namespace fwjob {

// Status-line texts of a write-protect restore that failed after a download.
inline constexpr const char* kGpioReadErrorText = "GPIO Read Error...";
inline constexpr const char* kGpioWriteErrorText = "GPIO Write Error...";

// Every field left empty (or false) is left as it is on screen.
struct FwProgressView {
  std::optional<std::string> status{};
  std::optional<int32_t> position{};     // progress bar position
  std::optional<uint16_t> rangeMax{};    // progress bar range 0..rangeMax
  std::optional<std::string> bytes{};    // byte count
  std::optional<std::string> elapsed{};  // elapsed time
  std::optional<std::string> verdict{};  // "PASS" or "NG", shown in the verdict font
  bool enableButtons = false;            // Download and Upload
  bool clearBusy = false;                // the job has reported its end

  bool operator==(const FwProgressView&) const = default;
};

// The change that notification (code, value) makes; codes without a meaning change nothing.
FwProgressView fwjob_ProgressView(uint16_t code, int32_t value);

// One device's status: the text of its final code, followed by the error of its write-protect
// restore if that failed (that error alone for a device that validated).
std::string fwjob_DeviceStatus(const FwDeviceResult& result);

// The status line once a job's verdict has come: for one device, status (its final code's text)
// or, when its protection could not be restored, that error; for several, status followed by
// the devices that did not pass.
std::string fwjob_JobStatus(const std::string& status, std::span<const FwDeviceResult> results);

}  // namespace fwjob
