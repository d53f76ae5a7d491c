// Every job leaves one record per device in the history before its verdict, and `history`
// lists them; a history that cannot be written costs a warning, never the job or its verdict.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e/job_fixture.h"
#include "fwjob/crc32.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;

class JobHistoryTest : public JobTest {
 protected:
  ProcessResult WithHistory(const std::string& device, std::vector<std::string> args) {
    args.insert(args.begin(), {"--history", Path("history.db")});
    return Run(device, args);
  }
};

TEST_F(JobHistoryTest, EachDeviceOfEachJobIsKeptAndListed) {
  const Bytes image = Firmware(1024, 3);
  const std::string file = Write("fw.bin", image);
  ASSERT_EQ(WithHistory("hid", {"download", file}).status, 0);
  ASSERT_EQ(WithHistory("hid,boot=flash,unplug-after=30", {"download", file}).status, 1);

  const ProcessResult csv = RunPelirow({"--history", Path("history.db"), "history", "--csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::string> lines = Lines(csv.out);
  ASSERT_EQ(lines.size(), 3u) << csv.out;
  EXPECT_THAT(lines[0], HasSubstr("time,station,version,device,"));
  const std::string crc = ",0x" + [&] {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", fwjob_Crc32(0, image.data(), 1024));
    return std::string(text);
  }();
  // Newest first: the unplugged flash device, then the EEPROM one that passed.
  EXPECT_THAT(lines[1], HasSubstr(",hid,0,1209,0001,1,flash,download,"));
  EXPECT_THAT(lines[1], HasSubstr(",1024" + crc + ",NG,EEPROM Access Failure."));
  EXPECT_THAT(lines[2], HasSubstr(",hid,0,1209,0001,1,eeprom,download,"));
  EXPECT_THAT(lines[2], HasSubstr(",PASS,Firmware Download/Validate Success.,"));
  EXPECT_THAT(lines[2], HasSubstr(std::string(",") + PELIROW_VERSION + ",0,"));

  const ProcessResult ng =
      RunPelirow({"--history", Path("history.db"), "history", "--verdict", "NG"});
  EXPECT_EQ(Lines(ng.out).size(), 1u) << ng.out;
  EXPECT_THAT(ng.out, HasSubstr(": NG EEPROM Access Failure."));
}

TEST_F(JobHistoryTest, AHistoryThatCannotBeWrittenIsAWarningOnly) {
  std::ofstream(Path("history.db")) << std::string(4096, 'x');
  const ProcessResult run = WithHistory("hid", {"download", Write("fw.bin", Firmware(1024, 4))});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out).back(), "PASS");
  EXPECT_THAT(run.err, HasSubstr("warning: the job is not in the history"));
  EXPECT_THAT(run.err, HasSubstr("history.db: file is not a database"));
}

}  // namespace
}  // namespace e2e
