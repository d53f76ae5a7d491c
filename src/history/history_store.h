// Where job records are kept. Every writer appends; several programs may append at once.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/job_record.h"

namespace history {

class HistoryStore {
 public:
  virtual ~HistoryStore() = default;
  // False with *error when the record could not be kept.
  virtual bool Append(const JobRecord& record, std::string* error) = 0;
  virtual std::optional<std::vector<JobRecord>> List(const HistoryQuery& query,
                                                     std::string* error) = 0;
};

// The local store of this user: $XDG_STATE_HOME/pelirow/history.db (~/.local/state when unset).
std::filesystem::path DefaultHistoryPath();

// Opens the store at path, creating it and its folder when missing; null with *error when the
// file cannot be used (not a history database, locked beyond the wait, unwritable). A writer
// waits at most wait_ms for the others.
std::unique_ptr<HistoryStore> OpenLocalHistory(const std::filesystem::path& path,
                                               std::string* error, int wait_ms = 10'000);

}  // namespace history
