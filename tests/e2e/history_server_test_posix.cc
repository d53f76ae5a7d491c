// A line of stations sharing its history on a PostgreSQL server the suite starts: a job's record
// reaches the server; with the server down the job still passes, the record stays on the station
// with a warning that never shows the password, and goes with the next job, once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/job_fixture.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class HistoryServerTest : public testing_support::WithPostgresServer<JobTest> {
 protected:
  std::string Download() { return Write("fw.bin", Firmware(1024, 5)); }

  // The station's own store in the test's folder, not the suite's.
  testing_support::ScopedEnv state_home_{"XDG_STATE_HOME", dir_.path().string()};
};

TEST_F(HistoryServerTest, AJobsRecordsReachTheServerNamedByTheVariable) {
  const testing_support::ScopedEnv variable("PELIROW_HISTORY", FreshDatabase("shared"));
  const ProcessResult run = Run("hid,serial=SN-7", {"download", Download()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
  EXPECT_EQ(Server().Sql("shared",
                         "SELECT device, serial, kind, vid, pid, memory, job, file_size, verdict,"
                         " length(uid) > 0 FROM jobs"),
            "0|SN-7|hid|4617|1|eeprom|download|1024|PASS|t");

  const ProcessResult listed = RunPelirow({"history", "--csv"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  ASSERT_EQ(Lines(listed.out).size(), 2u) << listed.out;
  EXPECT_THAT(Lines(listed.out)[1], HasSubstr(",SN-7,hid,0,1209,0001,1,eeprom,download,"));
}

TEST_F(HistoryServerTest, WithTheServerDownTheJobPassesAndItsRecordGoesWithTheNextJob) {
  const std::string url = FreshDatabase("offline");
  const std::string count = "SELECT count(*), count(DISTINCT uid) FROM jobs";
  ASSERT_TRUE(Server().Stop());
  const ProcessResult offline = Run("hid", {"--history", url, "download", Download()});
  EXPECT_EQ(offline.status, 0) << offline.err;
  EXPECT_EQ(Lines(offline.out).back(), "PASS");
  EXPECT_THAT(offline.err, HasSubstr("warning: the history server is not reached: "));
  EXPECT_THAT(offline.err, HasSubstr("postgresql://127.0.0.1:"));
  EXPECT_THAT(offline.err, Not(HasSubstr(testing_support::PostgresServer::kPassword)));
  EXPECT_THAT(offline.err, Not(HasSubstr("@127.0.0.1"))) << "no user name either";

  // Listed from the station's own store meanwhile.
  const ProcessResult local = RunPelirow({"--history", url, "history"});
  EXPECT_EQ(local.status, 0) << local.err;
  EXPECT_THAT(local.err, HasSubstr("listing this station's own history"));
  EXPECT_EQ(Lines(local.out).size(), 1u) << local.out;

  ASSERT_TRUE(Server().Restart());
  const ProcessResult online = Run("hid", {"--history", url, "download", Download()});
  EXPECT_EQ(online.status, 0) << online.err;
  EXPECT_EQ(online.err.find("warning"), std::string::npos) << online.err;
  EXPECT_EQ(Server().Sql("offline", count), "2|2");
  ASSERT_EQ(Run("hid", {"--history", url, "page", "set", "2", "1"}).status, 0);
  EXPECT_EQ(Server().Sql("offline", count), "3|3");
  EXPECT_EQ(Server().Sql("offline", "SELECT job FROM jobs ORDER BY id"),
            "download\ndownload\npage set");
}

}  // namespace
}  // namespace e2e
