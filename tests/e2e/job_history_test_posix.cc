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
using ::testing::Not;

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
  // Traced: the trace layer passes the serial number on.
  ASSERT_EQ(WithHistory("hid,serial=SN-1", {"--trace", Path("t.txt"), "download", file}).status, 0);
  ASSERT_EQ(WithHistory("hid,boot=flash,unplug-after=30", {"download", file}).status, 1);

  const ProcessResult csv = RunPelirow({"--history", Path("history.db"), "history", "--csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::string> lines = Lines(csv.out);
  ASSERT_EQ(lines.size(), 3u) << csv.out;
  EXPECT_THAT(lines[0], HasSubstr("time,station,version,device,"));
  const std::string crc = ",0x" + [&] {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", fwjob::fwjob_Crc32(0, image.data(), 1024));
    return std::string(text);
  }();
  // Newest first: the unplugged flash device, then the EEPROM one that passed.
  EXPECT_THAT(lines[1], HasSubstr(",hid,0,1209,0001,1,flash,download,"));
  EXPECT_THAT(lines[1], HasSubstr(",1024" + crc + ",NG,EEPROM Access Failure."));
  EXPECT_THAT(lines[1], Not(::testing::EndsWith(",0"))) << "a failed job took no time";
  EXPECT_THAT(lines[2], HasSubstr(",SN-1,hid,0,1209,0001,1,eeprom,download,"));
  EXPECT_THAT(lines[2], HasSubstr(",PASS,Firmware Download/Validate Success.,"));
  EXPECT_THAT(lines[2], HasSubstr(std::string(",") + PELIROW_VERSION + ",0,"));

  const ProcessResult ng =
      RunPelirow({"--history", Path("history.db"), "history", "--verdict", "NG"});
  EXPECT_EQ(Lines(ng.out).size(), 1u) << ng.out;
  EXPECT_THAT(ng.out, HasSubstr(": NG EEPROM Access Failure."));

  // Times compare as text, so --since takes real dates and times in the records' form only.
  for (const char* since : {"yesterday", "12", "2026-13-45", "2026-02-29", "2026-12-16T24:00",
                            "2026-12-16 08:30", "2026-12-16T08:30:15Z"}) {
    const ProcessResult refused =
        RunPelirow({"--history", Path("history.db"), "history", "--since", since});
    EXPECT_EQ(refused.status, 2) << since;
    EXPECT_THAT(refused.err, HasSubstr("not a UTC date")) << since;
  }
  for (const char* since : {"2024-02-29", "2000-01-01T00:00", "2000-01-01T23:59:59"}) {
    const ProcessResult listed =
        RunPelirow({"--history", Path("history.db"), "history", "--since", since});
    EXPECT_EQ(listed.status, 0) << since << ": " << listed.err;
    EXPECT_EQ(Lines(listed.out).size(), 2u) << since;
  }
}

// Commands outside the job engine that change a memory keep a record as well; refusals, which
// touch nothing, and writes to other I2C devices keep none.
TEST_F(JobHistoryTest, EveryChangeOfAMemoryIsKept) {
  const std::string gen5 = "hid,gen=5,boot=flash,serial=SN-42";
  ASSERT_EQ(Run(gen5, {"two-image", Write("fw.bin", Gen5Firmware())}).status, 0);
  const ProcessResult settings = Run(gen5, {"--json", "settings", "get"});
  ASSERT_EQ(settings.status, 0) << settings.err;
  const std::string json = Write("s.json", Bytes(settings.out.begin(), settings.out.end()));
  const std::string data = Write("d.bin", Pattern(0x20, 9));
  struct Case {
    std::string device;
    std::vector<std::string> args;
    int status;
    std::string kept;  // what the record holds; empty: no record
  };
  const std::vector<Case> cases = {
      {gen5, {"flash", "write", "0x10000", data}, 0, ",flash,flash write,"},
      {gen5, {"flash", "erase", "0x10000"}, 0, ",flash,flash erase,"},
      {gen5, {"user-area", "write", "0xff0", data}, 0, ",flash,user-area write,"},
      {gen5, {"settings", "set", json}, 0, ",flash,settings set,"},
      {gen5, {"usb-string", "set", "2", "Unit 7"}, 0, ",flash,usb-string set,"},
      {gen5, {"page", "set", "2", "1"}, 0, ",flash,page set,"},
      {"uvc,serial=CAM-7", {"i2c", "write", "0xA0", "0010", "0a0b"}, 0, ",CAM-7,uvc,0,"},
      {"hid", {"page", "set", "2", "1"}, 0, ",eeprom,page set,"},
      {"hid", {"i2c", "write", "0xA0", "0010", "0a0b"}, 0, ",eeprom,i2c write,"},
      {"hid", {"i2c", "write", "0x42", "00", "0a"}, 1, ""},
      {gen5, {"flash", "write", "0x7fff8", data}, 2, ""},
      {gen5 + ",unplug-after=12", {"flash", "erase", "0x10000"}, 1, ",flash,flash erase,"},
  };
  std::vector<std::string> kept;
  for (const Case& c : cases) {
    const ProcessResult run = WithHistory(c.device, c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << ' ' << c.args[1] << ": " << run.err;
    if (!c.kept.empty()) kept.insert(kept.begin(), c.kept);
  }
  const ProcessResult csv = RunPelirow({"--history", Path("history.db"), "history", "--csv"});
  const std::vector<std::string> lines = Lines(csv.out);
  ASSERT_EQ(lines.size(), kept.size() + 1) << csv.out;
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_THAT(lines[i + 1], HasSubstr(kept[i]));
    EXPECT_THAT(lines[i + 1], HasSubstr(i == 0 ? ",NG," : ",PASS,PASS,"));
  }
  // The device as it was before it went, and every message of the failure.
  EXPECT_THAT(lines[1], HasSubstr(",SN-42,hid,0,1209,0001,5,flash,flash erase,"));
  EXPECT_THAT(lines[1],
              HasSubstr(",NG,cannot lift the flash's block protection; nothing written; "));
  // The file's size and CRC, the interface's path and the serial number the device reports.
  EXPECT_THAT(lines[2], HasSubstr(",,hid,0,1209,0001,1,eeprom,i2c write,"));
  EXPECT_THAT(lines[kept.size()], HasSubstr(",32,0x"));
  EXPECT_THAT(lines[kept.size()], HasSubstr("#vid_1209&pid_0001#"));
  EXPECT_THAT(lines[kept.size()], HasSubstr(",SN-42,hid,0,1209,0001,5,flash,flash write,"));

  const ProcessResult listed =
      RunPelirow({"--history", Path("history.db"), "--json", "history", "--limit", "1"});
  EXPECT_THAT(listed.out, HasSubstr("\"device\":0,"));
  EXPECT_THAT(listed.out, HasSubstr("\"vid\":4617,\"pid\":1,\"gen\":5,"));
  EXPECT_THAT(listed.out, HasSubstr("\"file_size\":null,\"file_crc\":null,"));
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
