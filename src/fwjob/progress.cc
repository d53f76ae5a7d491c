#include "fwjob/progress.h"

#include "fwjob/job_device.h"
#include "fwjob/job_state.h"
#include "platform/window.h"

namespace fwjob {

void fwjob_PostProgress(uint32_t code, int32_t value) {
  if (FwProgressSink* sink = fwjob_ProgressSink()) return sink->Post(code, value);
  fwjob_PostToWindow(code, value);
}

void fwjob_PostToWindow(uint32_t code, int32_t value) {
  port::Window* window = g_fwJobState.notifyWnd.load();
  if (window == nullptr) return;
  // A failed post is neither reported nor retried: the worker goes on regardless.
  window->PostMessage(WM_FW_PROGRESS, code & 0xFFFFu, value);
}

}  // namespace fwjob
