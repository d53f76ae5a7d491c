/*
 * Ties the job engine's device connection to an object's lifetime, closing it even when opening
 * failed, and picks a job's target.
 */
#include "cli/job_connection.h"

#include "fwjob/device_connection.h"
#include "fwjob/job_request.h"

namespace cli {

JobConnection::JobConnection() : open_(fwjob::fwjob_OpenDevice() == 1) {}

JobConnection::~JobConnection() {
  fwjob::fwjob_CloseDevice();
}

int JobTarget(const Context& context) {
  return context.options.device_given ? context.options.device : fwjob::FW_ALL_DEVICES;
}

}  // namespace cli
