/*
 * Holds the one job state of the process and, for tests, puts its fields back to their start
 * values.
 */
#include "fwjob/job_state.h"

namespace fwjob {

FwJobState g_fwJobState;

// Field by field, since the mutex and the atomic inside make the struct unassignable.
void ResetFwJobStateForTest() {
  FwJobState& s = g_fwJobState;
  s.image.fill(0);
  s.imageSize = 0;
  s.notifyWnd.store(nullptr);
  s.worker.Set(nullptr);
  s.layout = s.deviceSetting = 0;
  s.flashSlot = s.flashConfig = s.flashConfig2 = s.flashSmallSlots = 0;
  s.singleImage = 0;
  s.eraseWholeChip = 0;
  s.twoImageHeader.fill(0);
  s.uploadAddress = s.uploadSize = 0;
  s.uploadPath.fill('\0');
  s.downloadPath.fill('\0');
  s.uploadFlag = 0;
  s.g_device = 0;
  s.deviceCount = 0;
}

}  // namespace fwjob
