// The history of the jobs a front end runs, the same for the command line and the dialogs: one
// record per device of a job that touched a memory, kept in the station's own store before the
// verdict is shown, then sent on to a shared server when there is one. A record that cannot be
// kept is a warning, never a change of the verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fwjob/progress.h"
#include "history/history_location.h"
#include "history/job_record.h"

namespace session {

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
  std::string name;     // the command
  std::string file;     // the image read or written; empty when none
  std::string memory;   // "flash" when the job needs no boot-source read to know it
  std::string options;  // how it was asked for: the command line
};

// A job engine's job: one record per device result.
std::vector<history::JobRecord> JobRecords(const JobDescription& job,
                                           const std::vector<fwjob::FwDeviceResult>& results,
                                           int64_t ms, const std::vector<DeviceSnapshot>& devices);

// A change of one device's memory outside the job engine.
history::JobRecord ChangeRecord(const JobDescription& job, const DeviceSnapshot& device, int64_t ms,
                                bool passed, const std::string& status);

class JobHistory {
 public:
  // option: --history's value (a file or a server URL); empty: PELIROW_HISTORY's, or the user's
  // own store.
  explicit JobHistory(const std::string& option) : where_(history::LocateHistory(option)) {}

  // Keeps the records in the station's store; the warning for the operator when it could not.
  std::optional<std::string> Keep(const std::vector<history::JobRecord>& records) const;
  // A server shares the history: Forward has something to do.
  bool Shared() const { return !where_.server.empty(); }
  // Sends the station's unsent records to the server; the warning when they stay local.
  std::optional<std::string> Forward() const;

 private:
  history::HistoryLocation where_;
};

}  // namespace session
