// The history a line of stations shares, on a PostgreSQL server: the columns of the local store,
// a record's uid unique, so that a record sent again is kept once.
#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/history_location.h"
#include "history/history_store.h"

namespace history {
namespace {

constexpr int kSchemaVersion = 2;

// Any fixed number: the stations agree on it to create the schema one at a time.
constexpr char kLockSchema[] = "SELECT pg_advisory_xact_lock(7305817451)";

constexpr char kCreate[] = R"sql(
CREATE TABLE IF NOT EXISTS pelirow_schema (version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS jobs (
  id BIGSERIAL PRIMARY KEY,
  time TEXT NOT NULL, station TEXT NOT NULL, version TEXT NOT NULL,
  device INTEGER NOT NULL, path TEXT NOT NULL, serial TEXT NOT NULL,
  kind TEXT NOT NULL, variant INTEGER NOT NULL, vid INTEGER NOT NULL, pid INTEGER NOT NULL,
  gen INTEGER NOT NULL, memory TEXT NOT NULL, job TEXT NOT NULL, options TEXT NOT NULL,
  file TEXT NOT NULL, file_size BIGINT, file_crc BIGINT,
  verdict TEXT NOT NULL, status TEXT NOT NULL, duration_ms BIGINT NOT NULL,
  uid TEXT NOT NULL UNIQUE);
CREATE INDEX IF NOT EXISTS jobs_time ON jobs (time);
)sql";

constexpr char kColumns[] =
    "time, station, version, device, path, serial, kind, variant, vid, pid, gen, memory, job, "
    "options, file, file_size, file_crc, verdict, status, duration_ms, uid";

struct ConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

// libpq's messages end in a line break, and may run over several lines.
std::string Trimmed(const char* message) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

// NOTICEs (a table that already exists) are not for the operator.
void IgnoreNotice(void*, const char*) {}

class ServerHistory final : public HistoryStore {
 public:
  ServerHistory(Connection connection, std::string shown, int answer_ms)
      : connection_(std::move(connection)), shown_(std::move(shown)), answerMs_(answer_ms) {}

  bool Append(const JobRecord& r, std::string* error) override {
    const std::string uid = r.uid.empty() ? NewRecordId() : r.uid;
    const std::string values[] = {r.time,
                                  r.station,
                                  r.version,
                                  std::to_string(r.device),
                                  r.path,
                                  r.serial,
                                  r.kind,
                                  std::to_string(r.variant),
                                  std::to_string(r.vid),
                                  std::to_string(r.pid),
                                  std::to_string(r.gen),
                                  r.memory,
                                  r.job,
                                  r.options,
                                  r.file,
                                  r.fileSize ? std::to_string(*r.fileSize) : "",
                                  r.fileCrc ? std::to_string(*r.fileCrc) : "",
                                  r.verdict,
                                  r.status,
                                  std::to_string(r.durationMs),
                                  uid};
    constexpr int kCount = static_cast<int>(std::size(values));
    const char* params[kCount];
    for (int i = 0; i < kCount; ++i)
      params[i] = values[i].c_str();
    params[15] = r.fileSize ? params[15] : nullptr;
    params[16] = r.fileCrc ? params[16] : nullptr;
    std::string sql = std::string("INSERT INTO jobs (") + kColumns + ") VALUES (";
    for (int i = 1; i <= kCount; ++i)
      sql += (i == 1 ? "$" : ",$") + std::to_string(i);
    sql += ") ON CONFLICT (uid) DO NOTHING";
    return Run(sql, kCount, params, PGRES_COMMAND_OK, error) != nullptr;
  }

  std::optional<std::vector<JobRecord>> List(const HistoryQuery& q, std::string* error) override {
    std::vector<std::string> values;
    std::string sql = std::string("SELECT ") + kColumns + " FROM jobs WHERE true";
    const auto where = [&](const char* condition, std::string value) {
      values.push_back(std::move(value));
      sql += std::string(" AND ") + condition + " $" + std::to_string(values.size());
    };
    if (q.since) where("time >=", *q.since);
    if (q.verdict) where("verdict =", *q.verdict);
    if (q.vid) where("vid =", std::to_string(*q.vid));
    if (q.pid) where("pid =", std::to_string(*q.pid));
    values.push_back(std::to_string(q.limit));
    // Time first: the stations' records reach the server in no particular order.
    sql += " ORDER BY time DESC, id DESC LIMIT $" + std::to_string(values.size());
    std::vector<const char*> params;
    for (const std::string& value : values)
      params.push_back(value.c_str());
    const Result result =
        Run(sql, static_cast<int>(params.size()), params.data(), PGRES_TUPLES_OK, error);
    if (!result) return std::nullopt;
    PGresult* rows = result.get();
    std::vector<JobRecord> records;
    for (int row = 0; row < PQntuples(rows); ++row) {
      int c = 0;
      const auto text = [&] { return std::string(PQgetvalue(rows, row, c++)); };
      const auto number = [&] { return std::strtoll(PQgetvalue(rows, row, c++), nullptr, 10); };
      const auto optional = [&]() -> std::optional<int64_t> {
        if (PQgetisnull(rows, row, c)) {
          ++c;
          return std::nullopt;
        }
        return number();
      };
      JobRecord r;
      r.time = text();
      r.station = text();
      r.version = text();
      r.device = static_cast<int>(number());
      r.path = text();
      r.serial = text();
      r.kind = text();
      r.variant = static_cast<int>(number());
      r.vid = static_cast<uint16_t>(number());
      r.pid = static_cast<uint16_t>(number());
      r.gen = static_cast<int>(number());
      r.memory = text();
      r.job = text();
      r.options = text();
      r.file = text();
      if (const auto size = optional()) r.fileSize = static_cast<uint64_t>(*size);
      if (const auto crc = optional()) r.fileCrc = static_cast<uint32_t>(*crc);
      r.verdict = text();
      r.status = text();
      r.durationMs = number();
      r.uid = text();
      records.push_back(std::move(r));
    }
    return records;
  }

  // Creates the schema when missing, one station at a time; false with *error when it is a newer
  // one's. A schema that exists is only read: a station may have no right to create tables.
  bool Prepare(std::string* error) {
    const Result exists =
        Run("SELECT to_regclass('pelirow_schema') IS NOT NULL", 0, nullptr, PGRES_TUPLES_OK, error);
    if (!exists) return false;
    if (std::string(PQgetvalue(exists.get(), 0, 0)) == "t") return CheckVersion(error);
    if (!Run("BEGIN", 0, nullptr, PGRES_COMMAND_OK, error) ||
        !Run(kLockSchema, 0, nullptr, PGRES_TUPLES_OK, error) ||
        !Run(kCreate, 0, nullptr, PGRES_COMMAND_OK, error) ||
        !Run("INSERT INTO pelirow_schema (version) SELECT " + std::to_string(kSchemaVersion) +
                 " WHERE NOT EXISTS (SELECT 1 FROM pelirow_schema)",
             0, nullptr, PGRES_COMMAND_OK, error) ||
        !CheckVersion(error) || !Run("COMMIT", 0, nullptr, PGRES_COMMAND_OK, error)) {
      Rollback();
      return false;
    }
    return true;
  }

 private:
  bool CheckVersion(std::string* error) {
    const Result version =
        Run("SELECT max(version) FROM pelirow_schema", 0, nullptr, PGRES_TUPLES_OK, error);
    if (!version) return false;
    const long found = std::strtol(PQgetvalue(version.get(), 0, 0), nullptr, 10);
    if (found <= kSchemaVersion) return true;
    *error = shown_ + ": written by a newer pelirow (history schema " + std::to_string(found) + ")";
    return false;
  }

  // The result when its status is expected; otherwise null with *error. A server that took the
  // connection and then stalls (a table another session holds locked, a network gone quiet)
  // must not hold the program up after its verdict: the answer is awaited for answerMs_.
  Result Run(const std::string& sql, int count, const char* const* params, ExecStatusType expected,
             std::string* error) {
    PGconn* const c = connection_.get();
    if (stalled_) {
      *error = shown_ + ": " + Stalled();
      return nullptr;
    }
    const int sent =
        count == 0 ? PQsendQuery(c, sql.c_str())
                   : PQsendQueryParams(c, sql.c_str(), count, nullptr, params, nullptr, nullptr, 0);
    if (!sent) {
      *error = shown_ + ": " + Trimmed(PQerrorMessage(c));
      return nullptr;
    }
    // The last result is the statement's, or the error that ended a list of statements.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerMs_);
    Result result;
    for (;;) {
      if (!AwaitAnswer(deadline, error)) return nullptr;
      PGresult* next = PQgetResult(c);
      if (next == nullptr) break;
      result.reset(next);
    }
    if (!result || PQresultStatus(result.get()) != expected) {
      *error = shown_ + ": " + Trimmed(PQerrorMessage(c));
      return nullptr;
    }
    return result;
  }

  // Until a result can be taken without blocking; false with *error at the deadline.
  bool AwaitAnswer(std::chrono::steady_clock::time_point deadline, std::string* error) {
    PGconn* const c = connection_.get();
    while (PQisBusy(c)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        // Not cancelled: a cancel request is a connection of its own, which a network gone
        // quiet would hold up as well. Should the statement still end on the server, the
        // record's uid keeps the resend from doubling it.
        stalled_ = true;
        *error = shown_ + ": " + Stalled();
        return false;
      }
      pollfd ready{PQsocket(c), POLLIN, 0};
      const int polled = poll(&ready, 1, static_cast<int>(left.count()));
      if (polled < 0 && errno != EINTR) {
        *error = shown_ + ": " + std::strerror(errno);
        return false;
      }
      if (polled > 0 && !PQconsumeInput(c)) {
        *error = shown_ + ": " + Trimmed(PQerrorMessage(c));
        return false;
      }
    }
    return true;
  }

  std::string Stalled() const { return "no answer within " + std::to_string(answerMs_) + " ms"; }

  void Rollback() {
    std::string ignored;
    Run("ROLLBACK", 0, nullptr, PGRES_COMMAND_OK, &ignored);
  }

  Connection connection_;
  std::string shown_;
  const int answerMs_;
  bool stalled_ = false;  // a statement went unanswered; the connection is not used again
};

}  // namespace

std::unique_ptr<HistoryStore> OpenServerHistory(const std::string& url, std::string* error,
                                                int answer_ms) {
  const std::string shown = UrlForMessages(url);
  Connection connection(PQconnectdb(WithConnectTimeout(url, kConnectTimeoutSeconds).c_str()));
  if (!connection) {
    *error = shown + ": out of memory";
    return nullptr;
  }
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    *error = shown + ": " + Trimmed(PQerrorMessage(connection.get()));
    return nullptr;
  }
  PQsetNoticeProcessor(connection.get(), IgnoreNotice, nullptr);
  auto store = std::make_unique<ServerHistory>(std::move(connection), shown, answer_ms);
  if (!store->Prepare(error)) return nullptr;
  return store;
}

}  // namespace history
