// The command line's side of the job history (session/job_history.h): records described from the
// command's context, warnings on the error stream, and the records sent to a shared server once
// the command has told its verdict.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/job_outcome.h"
#include "session/job_history.h"

namespace cli {

using session::DeviceSnapshot;
using session::SnapshotDevice;
using session::SnapshotDevices;

struct JobDescription {
  std::string name;    // the command
  std::string file;    // the image read or written; empty when none
  std::string memory;  // "flash" when the job needs no boot-source read to know it
};

void RecordJob(const Context& context, const JobDescription& job, const JobOutcome& outcome,
               const std::vector<DeviceSnapshot>& devices);

// A command outside the job engine that changes one device's memory (a flash write, a page
// switch, a string): Done records the device's verdict, PASS for kExitOk, else NG with the last
// messages the command reported, and hands the status back.
class MemoryChange {
 public:
  MemoryChange(const Context& context, JobDescription job, int index);
  int Done(int status);

 private:
  const Context& context_;
  JobDescription job_;
  DeviceSnapshot device_;  // taken before the change: the device may go
  size_t reported_;        // the context's messages before the change
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// After the command: sends what this run kept to the shared server, if there is one.
void ForwardHistory(const Context& context);

}  // namespace cli
