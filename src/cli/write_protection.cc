/*
 * Words the messages for a failed lift or restore of the write protection; both share one helper
 * that names the step that failed.
 */
#include "cli/write_protection.h"

namespace cli {
namespace {

std::string Why(devlib::WriteProtectStep step) {
  // Every step other than kReadFailed gets the write wording, so only failed steps may be passed
  // in, not kDone.
  return step == devlib::WriteProtectStep::kReadFailed
             ? "the GPIO levels (register 0x84) cannot be read"
             : "the GPIO outputs (register 0x80) did not take the write";
}

}  // namespace

std::string LiftFailure(devlib::WriteProtectStep step) {
  return "cannot lift the write protection: " + Why(step) + "; nothing written";
}

std::string RestoreFailure(devlib::WriteProtectStep step) {
  return "cannot set the write protection again: " + Why(step);
}

}  // namespace cli
