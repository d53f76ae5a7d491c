// The history of the jobs this command line runs: one record per device of a job that touched a
// memory, kept before the verdict is printed. A record that cannot be kept is a warning, never a
// change of the verdict.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/job_outcome.h"

namespace cli {

// What the history needs of a device, taken before the job: one that goes during it is still
// described.
struct DeviceSnapshot {
  int index = 0;
  std::string path;
  std::string kind;
  int variant = 0;
  uint16_t vid = 0;
  uint16_t pid = 0;
  int gen = 0;
};

std::vector<DeviceSnapshot> SnapshotDevices();

struct JobDescription {
  std::string name;    // the command
  std::string file;    // the image read or written; empty when none
  std::string memory;  // "flash" when the job needs no boot-source read to know it
};

void RecordJob(const Context& context, const JobDescription& job, const JobOutcome& outcome,
               const std::vector<DeviceSnapshot>& devices);

}  // namespace cli
