// What one progress notification changes on screen, free of any toolkit, so that the dialog and
// the command line show a job the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Status-line texts of the GPIO release step, which follows every download verdict.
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
  bool releaseGpio = false;              // set the write-protect bit again

  bool operator==(const FwProgressView&) const = default;
};

// The change that notification (code, value) makes; codes without a meaning change nothing.
FwProgressView fwjob_ProgressView(uint16_t code, int32_t value);
