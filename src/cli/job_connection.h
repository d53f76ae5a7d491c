// The job engine's device connection for one command. The engine and its workers act on
// device 0 alone, so a job command refuses any other --device.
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

// False after a refusal when --device names another device than 0.
bool AddressesDeviceZero(const Context& context, const char* what);

}  // namespace cli
