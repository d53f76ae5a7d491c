#include "cli/job_connection.h"

#include <string>

#include "fwjob/device_connection.h"

namespace cli {

JobConnection::JobConnection() : open_(fwjob_OpenDevice() == 1) {}

JobConnection::~JobConnection() {
  fwjob_CloseDevice();
}

bool AddressesDeviceZero(const Context& context, const char* what) {
  if (context.options.device == 0) return true;
  context.Refuse(std::string(what) + " works on device 0 only (asked for device " +
                 std::to_string(context.options.device) + ")");
  return false;
}

}  // namespace cli
