// The job engine's device connection for one command, and the devices a job takes.
#pragma once

#include "cli/command.h"

namespace cli {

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
