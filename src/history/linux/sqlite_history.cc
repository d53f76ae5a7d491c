// The local history as an SQLite database in WAL mode: readers never block the writer, and
// several programs appending at once wait their turn (busy timeout) instead of failing. The
// schema's version is the database's user_version.
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "history/history_store.h"

namespace history {
namespace {

namespace fs = std::filesystem;

// 2: every record has a uid, and a mark once a shared history has it.
constexpr int kSchemaVersion = 2;

// Only file_size and file_crc may be NULL. The uniqueness of uid is not declared here but comes
// from kIndexes, which new and upgraded databases share.
constexpr char kCreate[] = R"sql(
CREATE TABLE jobs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  time TEXT NOT NULL, station TEXT NOT NULL, version TEXT NOT NULL,
  device INTEGER NOT NULL, path TEXT NOT NULL, serial TEXT NOT NULL,
  kind TEXT NOT NULL, variant INTEGER NOT NULL, vid INTEGER NOT NULL, pid INTEGER NOT NULL,
  gen INTEGER NOT NULL, memory TEXT NOT NULL, job TEXT NOT NULL, options TEXT NOT NULL,
  file TEXT NOT NULL, file_size INTEGER, file_crc INTEGER,
  verdict TEXT NOT NULL, status TEXT NOT NULL, duration_ms INTEGER NOT NULL,
  uid TEXT NOT NULL, sent INTEGER NOT NULL DEFAULT 0);
CREATE INDEX jobs_time ON jobs (time);
)sql";

// From schema 1, whose records get their uids here.
constexpr char kUpgradeFrom1[] = R"sql(
ALTER TABLE jobs ADD COLUMN uid TEXT NOT NULL DEFAULT '';
ALTER TABLE jobs ADD COLUMN sent INTEGER NOT NULL DEFAULT 0;
UPDATE jobs SET uid = lower(hex(randomblob(16)));
)sql";

// Must run after kUpgradeFrom1: before its UPDATE the old rows hold one same default uid, and the
// unique index could not be built over two of them. The second index covers unsent rows only, so
// it stays small however long the history grows.
constexpr char kIndexes[] = R"sql(
CREATE UNIQUE INDEX IF NOT EXISTS jobs_uid ON jobs (uid);
CREATE INDEX IF NOT EXISTS jobs_unsent ON jobs (id) WHERE sent = 0;
)sql";

// The order is a contract: Append binds its 21 values and Rows reads its 21 columns by position,
// so a column added or moved here must change in both. id and sent are left out; on insert the
// database fills them in.
constexpr char kColumns[] =
    "time, station, version, device, path, serial, kind, variant, vid, pid, gen, memory, job, "
    "options, file, file_size, file_crc, verdict, status, duration_ms, uid";

struct DatabaseCloser {
  // sqlite3_close refuses while a statement is still open, so statements must be finalized first.
  // The methods keep theirs in locals, which end before the store does.
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// sqlite3_errmsg tells of the latest call on the connection, so the message has to be taken before
// a ROLLBACK replaces it.
std::string Message(sqlite3* db, const fs::path& path) {
  return path.string() + ": " + sqlite3_errmsg(db);
}

// NULL reads as an empty string. The text is copied because SQLite's pointer lasts only until the
// next step or conversion.
std::string Text(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text == nullptr ? "" : reinterpret_cast<const char*>(text);
}

bool Execute(sqlite3* db, const char* sql);

// Holds one open connection whose schema OpenLocalHistory has already brought up to date. Writes
// run in their own immediate transactions; reads are single statements that end in Rows.
class SqliteHistory final : public LocalHistory {
 public:
  SqliteHistory(Database db, fs::path path) : db_(std::move(db)), path_(std::move(path)) {}

  bool Append(const JobRecord& r, std::string* error) override {
    Statement insert = Prepare(std::string("INSERT INTO jobs (") + kColumns +
                                   ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                               error);
    if (!insert) return false;
    sqlite3_stmt* s = insert.get();
    int i = 0;
    const auto text = [&](const std::string& value) {
      // SQLITE_TRANSIENT makes SQLite copy the value at once. The uid needs this: one made by
      // NewRecordId is a temporary, gone before the statement runs. Parameters count from 1, hence
      // the increment before use.
      sqlite3_bind_text(s, ++i, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    };
    const auto number = [&](int64_t value) { sqlite3_bind_int64(s, ++i, value); };
    text(r.time);
    text(r.station);
    text(r.version);
    number(r.device);
    text(r.path);
    text(r.serial);
    text(r.kind);
    number(r.variant);
    number(r.vid);
    number(r.pid);
    number(r.gen);
    text(r.memory);
    text(r.job);
    text(r.options);
    text(r.file);
    // Tests presence, not value: a file size of 0 is stored as 0, and only an absent one as NULL.
    // The index advances either way, so the values after it keep their places.
    const auto optional = [&](const auto& value) {
      if (value) {
        number(static_cast<int64_t>(*value));
      } else {
        sqlite3_bind_null(s, ++i);
      }
    };
    optional(r.fileSize);
    optional(r.fileCrc);
    text(r.verdict);
    text(r.status);
    number(r.durationMs);
    // A record without a uid gets one here, since the column is unique. A uid already stored makes
    // the insert, and so Append, fail.
    text(r.uid.empty() ? NewRecordId() : r.uid);
    // Write-locked from the start: an insert that began as a reader would, in WAL mode, fail at
    // once (no waiting) when another program wrote in between.
    if (!Execute(db_.get(), "BEGIN IMMEDIATE")) {
      *error = Message(db_.get(), path_);
      return false;
    }
    if (sqlite3_step(s) != SQLITE_DONE || !Execute(db_.get(), "COMMIT")) {
      *error = Message(db_.get(), path_);
      Execute(db_.get(), "ROLLBACK");
      return false;
    }
    return true;
  }

  std::optional<std::vector<JobRecord>> List(const HistoryQuery& q, std::string* error) override {
    // The constant condition lets any filter follow as an AND. The filters must be bound below in
    // the order they are added here: with only vid set, vid is parameter 1 and the limit is
    // parameter 2.
    std::string sql = std::string("SELECT ") + kColumns + " FROM jobs WHERE 1";
    if (q.since) sql += " AND time >= ?";
    if (q.verdict) sql += " AND verdict = ?";
    if (q.vid) sql += " AND vid = ?";
    if (q.pid) sql += " AND pid = ?";
    // By id, the latest inserted comes first, whatever its time says.
    sql += " ORDER BY id DESC LIMIT ?";
    Statement select = Prepare(sql, error);
    if (!select) return std::nullopt;
    sqlite3_stmt* s = select.get();
    int i = 0;
    if (q.since) sqlite3_bind_text(s, ++i, q.since->c_str(), -1, SQLITE_TRANSIENT);
    if (q.verdict) sqlite3_bind_text(s, ++i, q.verdict->c_str(), -1, SQLITE_TRANSIENT);
    if (q.vid) sqlite3_bind_int(s, ++i, *q.vid);
    if (q.pid) sqlite3_bind_int(s, ++i, *q.pid);
    sqlite3_bind_int64(s, ++i, static_cast<int64_t>(q.limit));

    return Rows(s, error);
  }

  // Oldest first, so a backlog goes out in the order it was recorded. Reading marks nothing: the
  // same records come back until MarkSent is called with their uids.
  std::optional<std::vector<JobRecord>> Unsent(size_t limit, std::string* error) override {
    Statement select = Prepare(
        std::string("SELECT ") + kColumns + " FROM jobs WHERE sent = 0 ORDER BY id LIMIT ?", error);
    if (!select) return std::nullopt;
    sqlite3_bind_int64(select.get(), 1, static_cast<int64_t>(limit));
    return Rows(select.get(), error);
  }

  // Marks the whole list or none of it. A uid that matches no row is not an error, as its UPDATE
  // simply changes nothing, and marking a record twice does no harm.
  bool MarkSent(const std::vector<std::string>& uids, std::string* error) override {
    Statement update = Prepare("UPDATE jobs SET sent = 1 WHERE uid = ?", error);
    if (!update) return false;
    if (!Execute(db_.get(), "BEGIN IMMEDIATE")) {
      *error = Message(db_.get(), path_);
      return false;
    }
    for (const std::string& uid : uids) {
      // A statement that has been stepped takes no new binding until it is reset. On the first
      // pass this does nothing.
      sqlite3_reset(update.get());
      sqlite3_bind_text(update.get(), 1, uid.c_str(), static_cast<int>(uid.size()),
                        SQLITE_TRANSIENT);
      if (sqlite3_step(update.get()) != SQLITE_DONE) {
        *error = Message(db_.get(), path_);
        Execute(db_.get(), "ROLLBACK");
        return false;
      }
    }
    if (!Execute(db_.get(), "COMMIT")) {
      *error = Message(db_.get(), path_);
      Execute(db_.get(), "ROLLBACK");
      return false;
    }
    return true;
  }

 private:
  // Steps a bound SELECT over kColumns to its end. An error halfway discards the records already
  // read, so a caller never takes a partial list for the whole.
  std::optional<std::vector<JobRecord>> Rows(sqlite3_stmt* s, std::string* error) {
    std::vector<JobRecord> records;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(s)) == SQLITE_ROW) {
      JobRecord r;
      int c = 0;
      r.time = Text(s, c++);
      r.station = Text(s, c++);
      r.version = Text(s, c++);
      r.device = sqlite3_column_int(s, c++);
      r.path = Text(s, c++);
      r.serial = Text(s, c++);
      r.kind = Text(s, c++);
      r.variant = sqlite3_column_int(s, c++);
      r.vid = static_cast<uint16_t>(sqlite3_column_int(s, c++));
      r.pid = static_cast<uint16_t>(sqlite3_column_int(s, c++));
      r.gen = sqlite3_column_int(s, c++);
      r.memory = Text(s, c++);
      r.job = Text(s, c++);
      r.options = Text(s, c++);
      r.file = Text(s, c++);
      // The type must be asked before the value, since SQLite would turn NULL into 0. The column
      // is needed twice, so it is advanced separately below.
      if (sqlite3_column_type(s, c) != SQLITE_NULL)
        r.fileSize = static_cast<uint64_t>(sqlite3_column_int64(s, c));
      ++c;
      if (sqlite3_column_type(s, c) != SQLITE_NULL)
        r.fileCrc = static_cast<uint32_t>(sqlite3_column_int64(s, c));
      ++c;
      r.verdict = Text(s, c++);
      r.status = Text(s, c++);
      r.durationMs = sqlite3_column_int64(s, c++);
      r.uid = Text(s, c++);
      records.push_back(std::move(r));
    }
    if (step != SQLITE_DONE) {
      *error = Message(db_.get(), path_);
      return std::nullopt;
    }
    return records;
  }

  // Null with *error when the SQL does not compile. The callers prepare before BEGIN IMMEDIATE, so
  // such a failure leaves no transaction to undo.
  Statement Prepare(const std::string& sql, std::string* error) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      *error = Message(db_.get(), path_);
      return nullptr;
    }
    return Statement(statement);
  }

  Database db_;
  fs::path path_;
};

// Runs a list of statements in turn and stops at the first that fails. Those before it stay in
// effect unless the caller rolls back.
bool Execute(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Switching a new file to WAL takes the whole file. Two programs doing it at once would each
// wait for the other, so SQLite refuses one at once instead of calling its busy handler: that
// one tries again, within the same wait.
bool SwitchToWal(sqlite3* db, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    const int result = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // The low byte is the primary code, so extended forms of busy count too: SQLITE_BUSY_RECOVERY
    // is 261, and 261 & 0xFF is 5, SQLITE_BUSY. Any other failure returns at once, without
    // waiting.
    if ((result & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
      return result == SQLITE_OK;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Empty when the version could not be read, which must not pass for 0: that would make the caller
// create tables.
std::optional<int> UserVersion(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &raw, nullptr) != SQLITE_OK)
    return std::nullopt;
  Statement statement(raw);
  if (sqlite3_step(raw) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int(raw, 0);
}

}  // namespace

std::unique_ptr<LocalHistory> OpenLocalHistory(const fs::path& path, std::string* error,
                                               int wait_ms) {
  std::error_code ec;
  // The error code is not looked at: if the directory could not be made, the open below fails and
  // reports it. A bare file name has no parent to create.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.string().c_str(), &raw,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite usually gives a handle even when opening fails, and it has to be closed as well, so it
  // is owned before the result is checked. It also carries the error text.
  Database db(raw);
  if (opened != SQLITE_OK) {
    *error = raw != nullptr ? Message(raw, path) : path.string() + ": cannot be opened";
    return nullptr;
  }
  // Set before the first statement that needs a lock. It stays with the connection, so later
  // Append and MarkSent calls wait as long.
  sqlite3_busy_timeout(db.get(), wait_ms);
  // The schema is made or brought up to date once, in one transaction, by whoever comes first;
  // the version is read again inside it, where no other program can change it.
  if (!SwitchToWal(db.get(), wait_ms) || !Execute(db.get(), "BEGIN IMMEDIATE")) {
    *error = Message(db.get(), path);
    return nullptr;
  }
  const std::optional<int> version = UserVersion(db.get());
  if (!version) {
    *error = Message(db.get(), path);
    Execute(db.get(), "ROLLBACK");
    return nullptr;
  }
  // Refused before anything is written, so the ROLLBACK only releases the write lock.
  if (*version > kSchemaVersion) {
    *error = path.string() + ": written by a newer pelirow (history schema " +
             std::to_string(*version) + ")";
    Execute(db.get(), "ROLLBACK");
    return nullptr;
  }
  // SQLite reports 0 for a database whose version was never set, so a new file gets the tables,
  // while a file at 1 gets the missing columns and uids.
  const char* change = *version == 0 ? kCreate : *version == 1 ? kUpgradeFrom1 : "";
  if (!Execute(db.get(), change) || !Execute(db.get(), kIndexes) ||
      !Execute(db.get(), ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str()) ||
      !Execute(db.get(), "COMMIT")) {
    *error = Message(db.get(), path);
    Execute(db.get(), "ROLLBACK");
    return nullptr;
  }
  return std::make_unique<SqliteHistory>(std::move(db), path);
}

}  // namespace history
