#include "fwjob/job_state.h"

FwJobState g_fwJobState;

void ResetFwJobStateForTest() {
  g_fwJobState.notifyWnd.store(nullptr);
}
