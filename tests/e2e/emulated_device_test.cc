// The device commands run as a program against emulated bridges: the wire trace they leave,
// device addressing, memories kept between runs, faults and refused --emulate strings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pelirow_process.h"
#include "platform/file_lock.h"
#include "support/temp_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

Lines SplitLines(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// A get of report 0x93: the 40 reply bytes, the first ones given, zero after them.
std::string Reply(const std::string& first) {
  std::string line = "0 hid get 93 -> " + first;
  for (size_t bytes = (first.size() + 1) / 3; bytes < 40; ++bytes)
    line += " 00";
  return line + " ok";
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EmulatedDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(PelirowPath().empty()) << "PELIROW_BIN_DIR is not set (run through ctest)";
  }
  testing_support::TempDir dir_;
};

TEST_F(EmulatedDevice, RegisterReadLeavesTheWireTrace) {
  // The chip id is asked at initialisation and again by the read, which picks its form by it.
  const struct {
    const char* device_string;
    const char* chip_id;
    const char* read_command;
  } cases[] = {
      {"hid", "51", "0 hid set 87 00 12 01 00 ok"},
      {"hid,gen=5", "b7", "0 hid set 87 08 12 00 01 ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device_string);
    const ProcessResult run =
        RunPelirow({"--emulate", c.device_string, "--trace", "-", "reg", "read", "0x12"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "0x00\n");
    const std::string ask_id = "0 hid set 87 08 00 00 04 ok";
    EXPECT_THAT(SplitLines(run.err), ElementsAreArray<std::string>({
                                         ask_id,
                                         Reply(c.chip_id),
                                         ask_id,
                                         Reply(c.chip_id),
                                         c.read_command,
                                         Reply("00"),
                                     }));
  }
}

TEST_F(EmulatedDevice, SeveralDevicesAreListedAndAddressedByIndex) {
  const std::vector<std::string> devices{
      "--emulate", "hid",
      "--emulate", "hid,gen=5,boot=flash,vid=0x1234,pid=0x5678",
      "--emulate", "hid,gen=6,version=0xa5",
  };
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), devices.begin(), devices.end());
    return RunPelirow(args);
  };

  const ProcessResult list = with({"list"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out,
            "0 hid - 1209:0001 gen=1 boot=eeprom\n"
            "1 hid - 1234:5678 gen=5 boot=flash\n"
            "2 hid - 1209:0001 gen=6 boot=eeprom\n");
  const ProcessResult json = with({"--json", "list"});
  EXPECT_EQ(json.status, 0);
  EXPECT_THAT(json.out,
              HasSubstr(R"({"index":1,"kind":"hid","variant":null,"vid":4660,"pid":22136,)"
                        R"("gen":5,"boot":"flash"})"));

  // Register 0x0a holds the chip version, which only device 2 has changed; the trace names
  // the device the read went to.
  const ProcessResult read = with({"--device", "2", "--trace", "-", "reg", "read", "0x0a"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, "0xa5\n");
  const Lines trace = SplitLines(read.err);
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2], "2 hid set 87 08 0a 00 01 ok");

  const ProcessResult missing = with({"--device", "3", "reg", "read", "0x0a"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_THAT(missing.err, HasSubstr("no device 3"));
}

TEST_F(EmulatedDevice, EepromWritesPersistInTheStateFolder) {
  const std::string state = "state=" + (dir_.path() / "dev").string();
  // SUB is in wire order: the bytes land at 0x0010 whether the library swaps on this chip or not.
  const ProcessResult write = RunPelirow(
      {"--emulate", "hid," + state, "--trace", "-", "i2c", "write", "0xa0", "0010", "0a0b0c"});
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_THAT(write.out, IsEmpty());

  // The write-protect bit (register 0x80 bit 7) goes low before the EEPROM write and back up
  // after it.
  const Lines trace = SplitLines(write.err);
  const auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < trace.size(); ++i) {
      if (trace[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
  };
  const int release = at("0 hid set 93 80 01 00 ");
  const int eeprom = at("0 hid set 97 0d 00 a0 00 02 00 10 03 0a 0b 0c ");
  const int restore = at("0 hid set 93 80 01 80 ");
  EXPECT_TRUE(release >= 0 && release < eeprom && eeprom < restore) << write.err;

  const std::vector<uint8_t> image = ReadFile(dir_.path() / "dev" / "eeprom.bin");
  ASSERT_EQ(image.size(), 32768u);
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x10, image.begin() + 0x14),
            (std::vector<uint8_t>{0x0a, 0x0b, 0x0c, 0xff}));

  for (const char* chip : {"hid,", "hid,gen=5,"}) {
    const ProcessResult read =
        RunPelirow({"--emulate", chip + state, "i2c", "read", "0xa0", "0010", "4"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "0a 0b 0c ff\n") << chip;
  }
}

// Each transport's I2C limits, from its row of the library's table: the largest request passes
// through to the device and works, one byte more is refused before anything is sent.
TEST_F(EmulatedDevice, I2cRequestsAreHeldToWhatTheTransportCarries) {
  const auto hex = [](size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i)
      text += "00";
    return text.empty() ? std::string("-") : text;
  };
  struct Case {
    const char* device;
    const char* verb;
    size_t sub;
    size_t data;
    std::string refusal;  // empty: carried to the device
  };
  const Case cases[] = {
      {"hid", "read", 2, 38, ""},
      {"hid", "read", 2, 39, "39 LEN bytes, 1 to 38 (the HID extended I2C report"},
      {"hid", "read", 35, 1, "35 sub-address bytes, at most 34"},
      {"hid", "write", 2, 32, ""},
      {"hid", "write", 2, 33, "35 sub-address and DATA bytes together, at most 34"},
      {"uvc", "read", 2, 31, ""},
      {"uvc", "read", 28, 1, "28 sub-address bytes, at most 27 (the extension unit's I2C"},
      {"uvc", "write", 2, 26, "28 sub-address and DATA bytes together, at most 27"},
      {"uvc-vx", "read", 2, 2, ""},
      {"uvc-vx", "read", 2, 3, "3 LEN bytes, 1 to 2 (the VX5210 unit"},
      {"vendor", "read", 64, 64, ""},
      {"vendor", "write", 4, 64, ""},
      {"bda", "write", 5, 64, "69 sub-address and DATA bytes together, at most 68 (the property"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.device) + " " + c.verb + " " + std::to_string(c.sub) +
                             "+" + std::to_string(c.data);
    const std::string last = std::string(c.verb) == "read" ? std::to_string(c.data) : hex(c.data);
    const ProcessResult run =
        RunPelirow({"--emulate", c.device, "i2c", c.verb, "0xa0", hex(c.sub), last});
    if (c.refusal.empty()) {
      EXPECT_EQ(run.status, 0) << what << ": " << run.err;
    } else {
      EXPECT_EQ(run.status, 2) << what;
      EXPECT_THAT(run.err, HasSubstr(c.refusal)) << what;
    }
  }
}

TEST_F(EmulatedDevice, ARegisterWriteTakesTheFormOfTheDeviceItAddresses) {
  // Device 0 is of the first generation; device 1 refuses that generation's 8-bit forms.
  const ProcessResult run = RunPelirow({"--emulate", "hid", "--emulate", "hid,gen=5", "--device",
                                        "1", "--trace", "-", "reg", "write", "0x12", "0x5a"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("1 hid set 87 09 00 00 00 ok"));
}

TEST_F(EmulatedDevice, AStateFolderServesOneProgramAtATime) {
  const fs::path state = dir_.path() / "dev";
  fs::create_directory(state);
  std::string error;
  {
    // Another program holds the folder: both saving their memories would lose one's work.
    const auto held = port::TryLockFile(state / ".lock", &error);
    ASSERT_NE(held, nullptr) << error;
    const ProcessResult run =
        RunPelirow({"--emulate", "hid,state=" + state.string(), "reg", "read", "0x12"});
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("the state folder is in use by another program"));
    EXPECT_FALSE(fs::exists(state / "eeprom.bin"));
  }
  EXPECT_EQ(RunPelirow({"--emulate", "hid,state=" + state.string(), "reg", "read", "0x12"}).status,
            0);
}

TEST_F(EmulatedDevice, ADeviceUnpluggedMidCommandFailsIt) {
  // Three transfers: the chip id at initialisation and the first of the read's own query.
  const ProcessResult run = RunPelirow({"--emulate", "hid,unplug-after=3", "reg", "read", "0x12"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, IsEmpty());
  EXPECT_THAT(run.err, HasSubstr("cannot read register 0x0012"));
}

TEST_F(EmulatedDevice, BadEmulateStringsAndTraceFilesAreRefusedBeforeAnyDeviceWork) {
  const fs::path shared = dir_.path() / "shared";
  const fs::path wrong_size = dir_.path() / "wrong";
  fs::create_directory(wrong_size);
  std::ofstream(wrong_size / "eeprom.bin") << "short";
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--emulate", "usb"}, "unknown transport 'usb'"},
      {{"--emulate", "hid,gen=7"}, "gen=7"},
      {{"--emulate", "hid,eeprom=3k"}, "eeprom=3k"},
      {{"--emulate", "hid", "--emulate", "hid,bogus"}, "(device 1)"},
      {{"--emulate", "hid,state=" + wrong_size.string()}, "eeprom.bin: 5 bytes"},
      {{"--emulate", "hid,state=" + shared.string(), "--emulate",
        "hid,state=" + shared.string() + "/"},
       "is used by device 0"},
      {{"--emulate", "hid", "--trace", (dir_.path() / "no" / "trace").string()},
       "cannot open the trace file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"reg", "read", "0x12"});
    const ProcessResult run = RunPelirow(args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_THAT(run.out, IsEmpty());
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
  EXPECT_FALSE(fs::exists(shared)) << "a refused line created a state folder";
  EXPECT_EQ(fs::file_size(wrong_size / "eeprom.bin"), 5u);
}

}  // namespace
}  // namespace e2e
