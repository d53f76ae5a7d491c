/*
 * Folds progress notifications one by one into a job's outcome, from which RunJob takes its
 * messages and exit status.
 */
#include "cli/job_outcome.h"

#include "fwjob/progress.h"

namespace cli {

void JobOutcome::Apply(uint16_t code, int32_t value, const fwjob::FwProgressView& view) {
  if (code == fwjob::PROG_DEVICE_RESULT) devices.push_back(fwjob::FwDeviceResult::FromValue(value));
  if (view.status) status = *view.status;
  if (view.verdict) {
    verdict = *view.verdict;
    // Uses the device results gathered so far, so one that arrives after the verdict does not
    // shape this text.
    status = fwjob::fwjob_JobStatus(status, devices);
  }
  if (code == fwjob::PROG_RANGE) bytes = value;
  if (code == fwjob::PROG_ELAPSED) {
    ms = value;
    elapsedPosted = true;
  }
  if (code == fwjob::PROG_ERASE_RESULT && value == 0) untoldFailure = "the flash erase failed";
  if (code == fwjob::PROG_VERIFY_RESULT && value == 0) {
    untoldFailure = "the flash did not read back as written";
  }
}

bool JobOutcome::Clean() const {
  // With no device results the verdict alone decides.
  for (const fwjob::FwDeviceResult& device : devices)
    if (device.protect != fwjob::FwDeviceResult::kProtectRestored) return false;
  return Passed();
}

}  // namespace cli
