#include "cli/job_outcome.h"

#include "fwjob/progress.h"

namespace cli {

void JobOutcome::Apply(uint16_t code, int32_t value, const FwProgressView& view) {
  if (code == PROG_DEVICE_RESULT) devices.push_back(FwDeviceResult::FromValue(value));
  if (view.status) status = *view.status;
  if (view.verdict) {
    verdict = *view.verdict;
    status = fwjob_JobStatus(status, devices);
  }
  if (code == PROG_RANGE) bytes = value;
  if (code == PROG_ELAPSED) ms = value;
  if (code == PROG_ERASE_RESULT && value == 0) untoldFailure = "the flash erase failed";
  if (code == PROG_VERIFY_RESULT && value == 0) {
    untoldFailure = "the flash did not read back as written";
  }
}

bool JobOutcome::Clean() const {
  for (const FwDeviceResult& device : devices)
    if (device.protect != FwDeviceResult::kProtectRestored) return false;
  return Passed();
}

}  // namespace cli
