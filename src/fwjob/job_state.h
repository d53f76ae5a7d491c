// The one process-wide job state: what a start operation hands to its worker.
#pragma once

#include <atomic>

#include "platform/window.h"

struct FwJobState {
  // Receiver of progress messages; progress is dropped while it is null. A start operation may
  // set it while a worker still posts, hence atomic.
  std::atomic<port::Window*> notifyWnd{nullptr};
};

extern FwJobState g_fwJobState;

// Back to the program-start state. Tests only.
void ResetFwJobStateForTest();
