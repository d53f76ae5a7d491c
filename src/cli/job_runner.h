// How every job command runs: the job engine's connection to device 0, the boot memory's write
// protection released around a download, the start operation, the progress as it comes, and
// PASS or NG. Exit status: 0 PASS; 1 NG, a final code without a text of its own, or a PASS
// after which the write protection could not be set again; 2 when the start refused.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli/command.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace cli {

struct JobPlan {
  const char* name = "";  // the command, for messages
  // Clear the write-protect bit before the start and set it again after the verdict, or at
  // once when the start refuses.
  bool holdWriteProtect = false;
  // The status shown once the job has started; may be empty.
  std::string startedStatus;
  // Calls the start operation with the window that is to receive the job's progress.
  std::function<std::shared_ptr<port::Thread>(port::Window* window)> start;
};

int RunJob(const Context& context, const JobPlan& job);

}  // namespace cli
