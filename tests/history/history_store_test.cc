// Every local store (SQLite where it exists, JSON Lines everywhere): what goes in comes out, newest
// first and filtered; several programs appending at once lose nothing.
#include "history/history_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <thread>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "history_records.h"
#include "support/temp_dir.h"

namespace history {
namespace {

// One store under test: the name labels its tests, and PrintTo makes gtest print that name as the
// parameter instead of the object's raw bytes.
struct StoreKind {
  const char* name;
  std::function<std::unique_ptr<HistoryStore>(const std::filesystem::path&, std::string*)> open;
  friend void PrintTo(const StoreKind& kind, std::ostream* out) { *out << kind.name; }
};

std::vector<StoreKind> Kinds() {
  std::vector<StoreKind> kinds{{"JsonLines", [](const auto& path, std::string* error) {
                                  return OpenJsonLinesHistory(path, error);
                                }}};
#ifndef _WIN32
  // The lambda gives OpenLocalHistory the two-argument shape of StoreKind::open and leaves its
  // optional wait at the default.
  kinds.push_back({"Sqlite", [](const auto& path, std::string* error) {
                     return OpenLocalHistory(path, error);
                   }});
#endif
  return kinds;
}

// Runs each TEST_P once for every entry of Kinds(), with Open() going to that entry's store.
class HistoryStoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  std::unique_ptr<HistoryStore> Open(const std::filesystem::path& path, std::string* error) {
    return GetParam().open(path, error);
  }
};

// Runs writer(0) .. writer(count - 1) at once, each in a program of its own where there are
// processes to fork; false when one failed.
bool RunWriters(int count, const std::function<bool(int)>& writer) {
#ifdef _WIN32
  std::vector<std::thread> threads;
  // Chars and not bools: vector<bool> packs its elements into shared bytes, so threads setting
  // neighbouring results would race.
  std::vector<char> ok(static_cast<size_t>(count));
  for (int w = 0; w < count; ++w)
    threads.emplace_back([&, w] { ok[static_cast<size_t>(w)] = writer(w); });
  for (std::thread& thread : threads)
    thread.join();
  return std::find(ok.begin(), ok.end(), 0) == ok.end();
#else
  std::vector<pid_t> children;
  for (int w = 0; w < count; ++w) {
    const pid_t child = fork();
    // The child leaves through _exit, so it neither goes on with the parent's remaining tests nor
    // flushes stdio buffers copied by the fork.
    if (child == 0) _exit(writer(w) ? 0 : 1);
    if (child < 0) return false;
    children.push_back(child);
  }
  bool all = true;
  for (const pid_t child : children) {
    int status = 0;
    // The old value of all comes last in the chain, so waitpid still runs for the remaining
    // children after one has failed.
    all =
        waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
  }
  return all;
#endif
}

TEST_P(HistoryStoreTest, RecordsComeBackNewestFirstAndFiltered) {
  testing_support::TempDir dir;
  // The state directory is not made here; opening the store has to create it.
  const auto path = dir.path() / "state" / "history";
  std::string error;
  JobRecord odd = Record(6, "NG", 0x0100);
  // The odd record has its optional fields unset, and a status with quotes, a backslash, a line
  // break and a control character, which would break a line-based format if they were not escaped.
  // It brings its own uid, which the store must keep.
  odd.file.clear();
  odd.fileSize.reset();
  odd.fileCrc.reset();
  odd.status = "a \"quoted\" \\ line\nbreak\tand \x01 Cámara";
  odd.uid = "given-uid";
  {
    auto store = Open(path, &error);
    ASSERT_NE(store, nullptr) << error;
    // Odd n are PASS with pid 0x0101, even n are NG with pid 0x0100, so the verdict and product
    // filters below pick opposite halves.
    for (int n = 1; n <= 5; ++n)
      ASSERT_TRUE(store->Append(Record(n, n % 2 ? "PASS" : "NG", 0x0100 + n % 2), &error));
    ASSERT_TRUE(store->Append(odd, &error)) << error;
  }
  auto store = Open(path, &error);  // kept across programs
  ASSERT_NE(store, nullptr) << error;
  const auto all = store->List({}, &error);
  ASSERT_TRUE(all) << error;
  ASSERT_EQ(all->size(), 6u);
  EXPECT_EQ(Devices(*all), (std::vector<int>{6, 5, 4, 3, 2, 1}));
  EXPECT_EQ((*all)[0], odd);
  // Record() sets no uid and Append gave this one its own, so it is copied from the listing before
  // the remaining fields are compared.
  JobRecord full = Record(5, "PASS", 0x0101);
  full.uid = (*all)[1].uid;
  EXPECT_EQ((*all)[1], full);
  std::set<std::string> uids;
  for (const JobRecord& r : *all)
    uids.insert(r.uid);
  EXPECT_EQ(uids.size(), 6u) << "every record gets a uid of its own";
  EXPECT_EQ(uids.count(""), 0u);

  // Records 1 to 6 are dated 2026-12-11 to 2026-12-16. The bare date 2026-12-14 includes record 4,
  // from 08:00 that day. A filter that matches nothing gives an empty list, not an error.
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

TEST_P(HistoryStoreTest, ProgramsAppendingAtOnceLoseNothing) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "history";
  constexpr int kWriters = 4;
  constexpr int kRecords = 50;
  // Each writer opens the store itself, so no handle is shared between them. Writer w appends
  // records w * 100 to w * 100 + 49.
  EXPECT_TRUE(RunWriters(kWriters, [&](int w) {
    std::string error;
    auto store = Open(path, &error);
    bool ok = store != nullptr;
    for (int n = 0; ok && n < kRecords; ++n)
      ok = store->Append(Record(w * 100 + n, "PASS", 0x0101), &error);
    if (!ok) std::fprintf(stderr, "writer %d: %s\n", w, error.c_str());
    return ok;
  }));
  std::string error;
  auto store = Open(path, &error);
  ASSERT_NE(store, nullptr) << error;
  // The limit lies well above the 4 * 50 = 200 records expected, so a shorter list means a loss
  // and not a cut. The check of Skipped() adds that no line was torn by another writer.
  const auto all = store->List({.limit = 1000}, &error);
  ASSERT_TRUE(all) << error;
  EXPECT_EQ(all->size(), static_cast<size_t>(kWriters * kRecords));
  EXPECT_TRUE(store->Skipped().empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryStoreTest, ::testing::ValuesIn(Kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

// A line cut short by a power cut, or edited by hand, costs that line alone, with a message; the
// next record still gets a line of its own.
TEST(JsonLinesHistory, ALineThatCannotBeReadIsSkippedAndReported) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "history.jsonl";
  std::string error;
  auto store = OpenJsonLinesHistory(path, &error);
  ASSERT_NE(store, nullptr) << error;
  ASSERT_TRUE(store->Append(Record(1, "PASS", 0x0101), &error)) << error;
  {
    std::FILE* file = std::fopen(path.string().c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fputs("not json\n{\"time\":\"2026-12-17\",\"device\":\"two\"}\n\n{\"time\":\"20", file);
    std::fclose(file);
  }
  ASSERT_TRUE(store->Append(Record(2, "NG", 0x0101), &error)) << error;
  const auto all = store->List({}, &error);
  ASSERT_TRUE(all) << error;
  EXPECT_EQ(Devices(*all), (std::vector<int>{2, 1}));
  EXPECT_THAT(
      store->Skipped(),
      ::testing::ElementsAre(::testing::HasSubstr("history.jsonl: line 2 "),
                             ::testing::HasSubstr("line 3 "), ::testing::HasSubstr("line 5 ")));
}

}  // namespace
}  // namespace history
