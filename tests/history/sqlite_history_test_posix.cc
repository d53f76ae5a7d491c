// The SQLite history: a file that is no history, or one held by another program past the wait, is
// refused with a reason; records wait for a shared history until marked sent, an older history's
// too.
#include "history/history_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "history_records.h"
#include "support/temp_dir.h"

namespace history {
namespace {

using ::testing::HasSubstr;

TEST(HistoryStore, AFileThatIsNoHistoryOrIsHeldIsRefusedWithAReason) {
  testing_support::TempDir dir;
  std::string error;
  const auto garbage = dir.path() / "garbage.db";
  // The file needs wrong content, since SQLite takes an empty file for a new database. The
  // temporary stream closes at the end of the statement, so the bytes are on file before the store
  // opens it.
  std::ofstream(garbage) << std::string(4096, 'x');
  EXPECT_EQ(OpenLocalHistory(garbage, &error), nullptr);
  EXPECT_THAT(error, HasSubstr("garbage.db: file is not a database"));

  // Another program holds the database for writing past the wait.
  const auto held = dir.path() / "held.db";
  // Opened before the lock is taken, with a short wait so that the refused append ends soon.
  auto store = OpenLocalHistory(held, &error, 50);
  ASSERT_NE(store, nullptr) << error;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(held.c_str(), &other), SQLITE_OK);
  // EXCLUSIVE takes the lock at once; a plain BEGIN would wait for the first statement and leave
  // the append free to go through.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(store->Append(Record(1, "PASS", 0x0101), &error));
  EXPECT_THAT(error, HasSubstr("held.db: database is locked"));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The same store must work again once the lock is gone: a refused append does not spoil it.
  EXPECT_TRUE(store->Append(Record(1, "PASS", 0x0101), &error)) << error;

  // A database of a newer schema is left alone.
  sqlite3* newer = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "newer.db").c_str(), &newer), SQLITE_OK);
  // Setting user_version is enough to give the new file a database header, so it is refused for
  // its schema number and not as garbage.
  sqlite3_exec(newer, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
  sqlite3_close(newer);
  EXPECT_EQ(OpenLocalHistory(dir.path() / "newer.db", &error), nullptr);
  EXPECT_THAT(error, HasSubstr("written by a newer pelirow"));
}

// Keeps the order of the records, so comparisons check the order as well.
std::vector<std::string> Uids(const std::vector<JobRecord>& records) {
  std::vector<std::string> uids;
  for (const JobRecord& r : records)
    uids.push_back(r.uid);
  return uids;
}

TEST(HistoryStore, RecordsWaitUntilMarkedSentAndAnOlderHistoryIsUpgraded) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "history.db";
  // A history of schema 1, before records had uids.
  sqlite3* old = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &old), SQLITE_OK);
  // The second INSERT copies the first row with device 2, so the old history holds two rows that
  // differ only in id and device. The upgrade has to give each its own uid all the same.
  ASSERT_EQ(sqlite3_exec(old, R"sql(
    CREATE TABLE jobs (id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL,
      station TEXT NOT NULL, version TEXT NOT NULL, device INTEGER NOT NULL, path TEXT NOT NULL,
      serial TEXT NOT NULL, kind TEXT NOT NULL, variant INTEGER NOT NULL, vid INTEGER NOT NULL,
      pid INTEGER NOT NULL, gen INTEGER NOT NULL, memory TEXT NOT NULL, job TEXT NOT NULL,
      options TEXT NOT NULL, file TEXT NOT NULL, file_size INTEGER, file_crc INTEGER,
      verdict TEXT NOT NULL, status TEXT NOT NULL, duration_ms INTEGER NOT NULL);
    INSERT INTO jobs VALUES (NULL, '2026-12-01T08:00:00.000Z', 's', '1.0.0', 1, 'p', '', 'hid',
      0, 4617, 1, 1, 'eeprom', 'download', '', 'fw.bin', 1024, 7, 'PASS', 'ok', 5);
    INSERT INTO jobs SELECT NULL, time, station, version, 2, path, serial, kind, variant, vid,
      pid, gen, memory, job, options, file, file_size, file_crc, verdict, status, duration_ms
      FROM jobs;
    PRAGMA user_version=1;)sql",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(old);

  std::string error;
  auto store = OpenLocalHistory(path, &error);
  ASSERT_NE(store, nullptr) << error;
  ASSERT_TRUE(store->Append(Record(3, "NG", 0x0101), &error)) << error;
  const auto unsent = store->Unsent(10, &error);
  ASSERT_TRUE(unsent) << error;
  ASSERT_EQ(Devices(*unsent), (std::vector<int>{1, 2, 3})) << "oldest first";
  const std::vector<std::string> uids = Uids(*unsent);
  // Two uids come from the upgrade and one from Append, and none may repeat, because MarkSent
  // picks records by uid.
  EXPECT_EQ(std::set<std::string>(uids.begin(), uids.end()).size(), 3u);
  EXPECT_EQ((*unsent)[0].fileCrc, 7u);

  // Marks the first and the last but not the middle one, so a store that only remembered how far
  // it had sent would fail here.
  ASSERT_TRUE(store->MarkSent({uids[0], uids[2]}, &error)) << error;
  // Opening again shows that the marks are kept in the file, and that the uids given by the
  // upgrade are stored and not made anew at each opening.
  store = OpenLocalHistory(path, &error);
  ASSERT_NE(store, nullptr) << error;
  const auto left = store->Unsent(10, &error);
  ASSERT_TRUE(left) << error;
  EXPECT_EQ(Uids(*left), (std::vector<std::string>{uids[1]}));
  // A limit of 0 means no records; it is neither an error nor a request for all of them.
  const auto limited = OpenLocalHistory(path, &error)->Unsent(0, &error);
  ASSERT_TRUE(limited) << error;
  EXPECT_TRUE(limited->empty());
  // Marking a record as sent only takes it off the waiting list; the listing still holds it,
  // newest first.
  const auto all = store->List({}, &error);
  ASSERT_TRUE(all) << error;
  EXPECT_EQ(Uids(*all), (std::vector<std::string>{uids[2], uids[1], uids[0]}));
}

}  // namespace
}  // namespace history
