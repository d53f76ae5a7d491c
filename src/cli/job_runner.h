// How every job command runs: the job engine's connection, the start operation, the progress as
// it comes, one line per device of the job and then PASS or NG. The job lifts and restores each
// device's write protection itself. Exit status: 0 when every device passed and was left
// protected; 1 NG, a final code without a text of its own, or a device whose write protection
// could not be set again; 2 when the start refused.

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
  // The status shown once the job has started; may be empty.
  std::string startedStatus;
  // A warning for the error stream once the job has started, before its first status; may be
  // empty.
  std::string startedWarning;
  // The image the job reads or writes, for the history; empty when none.
  std::string file;
  // The boot memory when the job knows it without reading the boot source ("flash").
  std::string memory;
  // Calls the start operation with the window that is to receive the job's progress.
  std::function<std::shared_ptr<port::Thread>(port::Window* window)> start;
};

int RunJob(const Context& context, const JobPlan& job);

// The job engine's device connection for one command, and the devices a job takes.

// Opens the connection (fwjob_OpenDevice) and closes it when it goes.
class JobConnection {
 public:
  JobConnection();
  ~JobConnection();
  JobConnection(const JobConnection&) = delete;
  JobConnection& operator=(const JobConnection&) = delete;

  // A device was found.
  bool open() const { return open_; }

 private:
  bool open_ = false;
};

// The request target of a job: --device N when given, otherwise every attached device.
int JobTarget(const Context& context);

}  // namespace cli
