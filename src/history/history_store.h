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
  // False with *error when the record could not be kept. A record without a uid gets one.
  virtual bool Append(const JobRecord& record, std::string* error) = 0;
  virtual std::optional<std::vector<JobRecord>> List(const HistoryQuery& query,
                                                     std::string* error) = 0;
  // What the last List skipped because it could not be read, one message per record.
  virtual std::vector<std::string> Skipped() const { return {}; }
};

// The station's own store, which also holds the records still to go to a shared one.
class LocalHistory : public HistoryStore {
 public:
  // The oldest records not yet marked sent, at most limit.
  virtual std::optional<std::vector<JobRecord>> Unsent(size_t limit, std::string* error) = 0;
  virtual bool MarkSent(const std::vector<std::string>& uids, std::string* error) = 0;
};

// A new record id: a random UUID.
std::string NewRecordId();

// The local store of this user: $XDG_STATE_HOME/pelirow/history.db (~/.local/state when unset);
// on Windows %LOCALAPPDATA%\pelirow\history.jsonl.
std::filesystem::path DefaultHistoryPath();

// The records as JSON Lines, one object per line: the store of systems without SQLite. A line
// that cannot be read is skipped. A writer waits at most wait_ms for the others.
std::unique_ptr<HistoryStore> OpenJsonLinesHistory(const std::filesystem::path& path,
                                                   std::string* error, int wait_ms = 10'000);

#ifndef _WIN32
// Opens the store at path, creating it and its folder when missing; null with *error when the
// file cannot be used (not a history database, locked beyond the wait, unwritable). A writer
// waits at most wait_ms for the others.
std::unique_ptr<LocalHistory> OpenLocalHistory(const std::filesystem::path& path,
                                               std::string* error, int wait_ms = 10'000);

// A history that a line of stations shares, on a PostgreSQL server: url is a postgresql:// or
// postgres:// URL, which gets a connect_timeout of a few seconds when it has none. The schema is
// created when missing. Null with *error (which never shows the URL's credentials). Each
// statement's answer is awaited at most answer_ms; a store that waited in vain fails from then
// on.
inline constexpr int kServerAnswerMs = 10'000;
std::unique_ptr<HistoryStore> OpenServerHistory(const std::string& url, std::string* error,
                                                int answer_ms = kServerAnswerMs);
#endif

}  // namespace history
