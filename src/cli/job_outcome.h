// What a job came to, gathered from its progress notifications: the verdict, the last status
// text, the byte count and the elapsed time, as the dialog would show them at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fwjob/progress.h"
#include "fwjob/progress_view.h"

namespace cli {

struct JobOutcome {
  std::optional<std::string> verdict;  // "PASS" or "NG", from a final code with a text
  std::string status;                  // the status line
  int32_t bytes = 0;                   // the last fwjob::PROG_RANGE value
  int32_t ms = 0;                      // fwjob::PROG_ELAPSED
  bool elapsedPosted = false;          // a failed job posts none
  // A final code that has no text of its own (an erase or verify of the two-image download
  // that failed): what it means, for the operator.
  std::optional<std::string> untoldFailure;
  // One per device of the job, in table order.
  std::vector<fwjob::FwDeviceResult> devices;

  // Notification (code, value), whose view is view.
  void Apply(uint16_t code, int32_t value, const fwjob::FwProgressView& view);
  bool Passed() const { return verdict == "PASS" && !untoldFailure; }
  // Passed, and every device was left protected.
  bool Clean() const;
};

}  // namespace cli
