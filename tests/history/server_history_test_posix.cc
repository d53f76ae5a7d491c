// The history a line of stations shares, against a real PostgreSQL server the suite starts: every
// field arrives and lists as the station keeps it, and a newer schema is left alone; stations
// forwarding at once, into a database whose schema none has made yet, lose nothing and send
// nothing twice; a server that never answers holds a station up no longer than the connect
// timeout.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "history/history_location.h"
#include "history/history_store.h"
#include "history_records.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"

namespace history {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ServerHistoryTest : public testing_support::WithPostgresServer<> {
 protected:
  testing_support::TempDir dir_;
};

TEST_F(ServerHistoryTest, RecordsArriveWithEveryFieldAndListAsTheStationKeepsThem) {
  const HistoryLocation where{dir_.path() / "station.db", FreshDatabase("fields")};
  JobRecord bare = Record(6, "NG", 0x0100);
  bare.file.clear();
  bare.fileSize.reset();
  bare.fileCrc.reset();
  bare.status = "quote ' and \" and \\ and Cámara";
  std::vector<JobRecord> records;
  for (int n = 1; n <= 5; ++n)
    records.push_back(Record(n, n % 2 ? "PASS" : "NG", 0x0100 + n % 2));
  records.push_back(bare);
  std::string error;
  ASSERT_TRUE(KeepLocally(where, records, &error)) << error;
  ASSERT_TRUE(ForwardToServer(where, &error)) << error;

  auto local = OpenLocalHistory(where.local, &error);
  ASSERT_NE(local, nullptr) << error;
  EXPECT_TRUE(local->Unsent(10, &error)->empty());
  auto server = OpenServerHistory(where.server, &error);
  ASSERT_NE(server, nullptr) << error;
  const HistoryQuery queries[] = {
      {},
      {.verdict = "NG"},
      {.since = "2026-12-14"},
      {.vid = 0x1209, .pid = 0x0101},
      {.vid = 0x1234},
      {.limit = 2},
  };
  for (const HistoryQuery& query : queries) {
    // The server orders by time, the station by arrival: the same here.
    const auto kept = local->List(query, &error);
    const auto shared = server->List(query, &error);
    ASSERT_TRUE(kept && shared) << error;
    EXPECT_EQ(*shared, *kept);
  }
  EXPECT_EQ(Server().Sql("fields", "SELECT count(*) FROM jobs WHERE file_size IS NULL"), "1");

  // A history a newer pelirow has changed is left alone.
  EXPECT_EQ(Server().Sql("fields", "INSERT INTO pelirow_schema VALUES (99)"), "");
  EXPECT_EQ(OpenServerHistory(where.server, &error), nullptr);
  EXPECT_THAT(error, HasSubstr("/fields: written by a newer pelirow (history schema 99)"));
}

TEST_F(ServerHistoryTest, StationsForwardingAtOnceLoseNothingAndSendNothingTwice) {
  const std::string url = FreshDatabase("line");
  constexpr int kStations = 4;
  constexpr int kRecords = 30;
  std::vector<pid_t> children;
  for (int s = 0; s < kStations; ++s) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const HistoryLocation where{dir_.path() / ("station" + std::to_string(s) + ".db"), url};
      std::string error;
      bool ok = true;
      // Each record forwarded as it is kept, as each job does.
      for (int n = 0; ok && n < kRecords; ++n)
        ok = KeepLocally(where, {Record(s * 100 + n, "PASS", 0x0101)}, &error) &&
             ForwardToServer(where, &error);
      if (!ok) std::fprintf(stderr, "station %d: %s\n", s, error.c_str());
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string expected = std::to_string(kStations * kRecords);
  const std::string counts = "SELECT count(*), count(DISTINCT uid) FROM jobs";
  EXPECT_EQ(Server().Sql("line", counts), expected + "|" + expected);

  // A station that lost its marks (a crash after the server had the records) sends them again.
  const auto station = dir_.path() / "station0.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(station.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE jobs SET sent = 0", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  std::string error;
  ASSERT_TRUE(ForwardToServer({station, url}, &error)) << error;
  EXPECT_EQ(Server().Sql("line", counts), expected + "|" + expected);
  EXPECT_TRUE(OpenLocalHistory(station, &error)->Unsent(1, &error)->empty());
}

// A server that takes a statement and holds it (here another session keeps the table locked):
// the statement is given up at the answer bound, and the store fails at once from then on,
// since its connection may still be busy with it. The held statement may still end on the
// server; sending the record again does not double it.
TEST_F(ServerHistoryTest, AStatementTheServerHoldsIsGivenUpAtTheAnswerBound) {
  const std::string url = FreshDatabase("held");
  std::string error;
  const auto store = OpenServerHistory(url, &error, 300);
  ASSERT_NE(store, nullptr) << error;
  ASSERT_TRUE(store->Append(Record(1, "PASS", 0x0101), &error)) << error;

  const std::unique_ptr<PGconn, void (*)(PGconn*)> holder(PQconnectdb(url.c_str()), PQfinish);
  ASSERT_EQ(PQstatus(holder.get()), CONNECTION_OK) << PQerrorMessage(holder.get());
  for (const char* sql : {"BEGIN", "LOCK TABLE jobs IN ACCESS EXCLUSIVE MODE"})
    PQclear(PQexec(holder.get(), sql));
  JobRecord held = Record(2, "PASS", 0x0101);
  held.uid = "held-record";
  EXPECT_FALSE(store->Append(held, &error));
  EXPECT_THAT(error, HasSubstr("/held: no answer within 300 ms"));
  EXPECT_THAT(error, Not(HasSubstr(testing_support::PostgresServer::kPassword)));
  error.clear();
  EXPECT_FALSE(store->List({}, &error));
  EXPECT_THAT(error, HasSubstr("no answer within 300 ms"));

  PQclear(PQexec(holder.get(), "COMMIT"));
  const auto again = OpenServerHistory(url, &error);
  ASSERT_NE(again, nullptr) << error;
  ASSERT_TRUE(again->Append(held, &error)) << error;
  EXPECT_EQ(Server().Sql("held", "SELECT count(*), count(DISTINCT uid) FROM jobs"), "2|2");
}

// A server that takes the connection and never answers: the wait ends with the connect timeout.
TEST(ServerHistory, AServerThatNeverAnswersCostsTheConnectTimeoutAtMost) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string url = "postgresql://line:" + std::string("pw-never-shown") +
                          "@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/db";

  testing_support::TempDir dir;
  const HistoryLocation where{dir.path() / "station.db", url};
  std::string error;
  ASSERT_TRUE(KeepLocally(where, {Record(1, "PASS", 0x0101)}, &error)) << error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ForwardToServer(where, &error));
  const auto waited = std::chrono::steady_clock::now() - start;
  close(listener);
  EXPECT_LT(waited, std::chrono::seconds(kConnectTimeoutSeconds + 2));
  EXPECT_THAT(error, HasSubstr("postgresql://127.0.0.1:"));
  EXPECT_THAT(error, Not(HasSubstr("pw-never-shown")));
  EXPECT_THAT(error, Not(HasSubstr("line:")));
  EXPECT_EQ(OpenLocalHistory(where.local, &error)->Unsent(10, &error)->size(), 1u);
}

}  // namespace
}  // namespace history
