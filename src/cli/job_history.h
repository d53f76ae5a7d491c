// The history of the jobs this command line runs: one record per device of a job that touched a
// memory, kept before the verdict is printed. A record that cannot be kept is a warning, never a
// change of the verdict.
#pragma once

#include <chrono>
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
  std::string serial;
  std::string kind;
  int variant = 0;
  uint16_t vid = 0;
  uint16_t pid = 0;
  int gen = 0;
};

DeviceSnapshot SnapshotDevice(int index);
std::vector<DeviceSnapshot> SnapshotDevices();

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
  int index_;
  DeviceSnapshot device_;  // taken before the change: the device may go
  size_t reported_;        // the context's messages before the change
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace cli
