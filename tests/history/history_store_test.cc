// The local job history: what goes in comes out, newest first and filtered; several programs
// appending at once lose nothing; a file that is no history, or one held by another program past
// the wait, is refused with a reason.
#include "history/history_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace history {
namespace {

using ::testing::HasSubstr;

JobRecord Record(int n, const std::string& verdict, uint16_t pid) {
  JobRecord r;
  r.time = "2026-12-1" + std::to_string(n % 10) + "T08:00:00.000Z";
  r.station = "line-3";
  r.version = "1.0.0";
  r.device = n % 24;
  r.path = "/dev/hidraw" + std::to_string(n);
  r.kind = "hid";
  r.vid = 0x1209;
  r.pid = pid;
  r.gen = 5;
  r.memory = "flash";
  r.job = "download";
  r.options = "--layout 7";
  r.file = "fw.bin";
  r.fileSize = 4096 + n;
  r.fileCrc = 0xCBF43926u;
  r.verdict = verdict;
  r.status = verdict == "PASS" ? "Firmware Download/Validate Success." : "EEPROM Access Failure.";
  r.durationMs = 3100 + n;
  return r;
}

std::vector<int> Devices(const std::vector<JobRecord>& records) {
  std::vector<int> devices;
  for (const JobRecord& r : records)
    devices.push_back(r.device);
  return devices;
}

TEST(HistoryStore, RecordsComeBackNewestFirstAndFiltered) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "state" / "history.db";
  std::string error;
  {
    auto store = OpenLocalHistory(path, &error);
    ASSERT_NE(store, nullptr) << error;
    for (int n = 1; n <= 5; ++n)
      ASSERT_TRUE(store->Append(Record(n, n % 2 ? "PASS" : "NG", 0x0100 + n % 2), &error));
    JobRecord bare = Record(6, "NG", 0x0100);
    bare.file.clear();
    bare.fileSize.reset();
    bare.fileCrc.reset();
    ASSERT_TRUE(store->Append(bare, &error)) << error;
  }
  auto store = OpenLocalHistory(path, &error);  // kept across programs
  ASSERT_NE(store, nullptr) << error;
  const auto all = store->List({}, &error);
  ASSERT_TRUE(all) << error;
  ASSERT_EQ(all->size(), 6u);
  EXPECT_EQ(Devices(*all), (std::vector<int>{6, 5, 4, 3, 2, 1}));
  const JobRecord& full = (*all)[1];
  EXPECT_EQ(full.path, "/dev/hidraw5");
  EXPECT_EQ(full.fileSize, 4101u);
  EXPECT_EQ(full.fileCrc, 0xCBF43926u);
  EXPECT_EQ(full.status, "Firmware Download/Validate Success.");
  EXPECT_EQ((*all)[0].fileSize, std::nullopt);

  const struct {
    const char* name;
    HistoryQuery query;
    std::vector<int> devices;
  } cases[] = {
      {"verdict", {.verdict = "NG"}, {6, 4, 2}},
      {"since", {.since = "2026-12-14"}, {6, 5, 4}},
      {"product", {.vid = 0x1209, .pid = 0x0101}, {5, 3, 1}},
      {"other vendor", {.vid = 0x1234}, {}},
      {"limit", {.limit = 2}, {6, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto some = store->List(c.query, &error);
    ASSERT_TRUE(some) << error;
    EXPECT_EQ(Devices(*some), c.devices);
  }
}

TEST(HistoryStore, ProgramsAppendingAtOnceLoseNothing) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "history.db";
  constexpr int kWriters = 4;
  constexpr int kRecords = 50;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      auto store = OpenLocalHistory(path, &error);
      bool ok = store != nullptr;
      for (int n = 0; ok && n < kRecords; ++n)
        ok = store->Append(Record(w * 100 + n, "PASS", 0x0101), &error);
      if (!ok) std::fprintf(stderr, "writer %d: %s\n", w, error.c_str());
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string error;
  auto store = OpenLocalHistory(path, &error);
  ASSERT_NE(store, nullptr) << error;
  const auto all = store->List({.limit = 1000}, &error);
  ASSERT_TRUE(all) << error;
  EXPECT_EQ(all->size(), static_cast<size_t>(kWriters * kRecords));
}

TEST(HistoryStore, AFileThatIsNoHistoryOrIsHeldIsRefusedWithAReason) {
  testing_support::TempDir dir;
  std::string error;
  const auto garbage = dir.path() / "garbage.db";
  std::ofstream(garbage) << std::string(4096, 'x');
  EXPECT_EQ(OpenLocalHistory(garbage, &error), nullptr);
  EXPECT_THAT(error, HasSubstr("garbage.db: file is not a database"));

  // Another program holds the database for writing past the wait.
  const auto held = dir.path() / "held.db";
  auto store = OpenLocalHistory(held, &error, 50);
  ASSERT_NE(store, nullptr) << error;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(held.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(store->Append(Record(1, "PASS", 0x0101), &error));
  EXPECT_THAT(error, HasSubstr("held.db: database is locked"));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(store->Append(Record(1, "PASS", 0x0101), &error)) << error;

  // A database of a newer schema is left alone.
  sqlite3* newer = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "newer.db").c_str(), &newer), SQLITE_OK);
  sqlite3_exec(newer, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
  sqlite3_close(newer);
  EXPECT_EQ(OpenLocalHistory(dir.path() / "newer.db", &error), nullptr);
  EXPECT_THAT(error, HasSubstr("written by a newer pelirow"));
}

}  // namespace
}  // namespace history
