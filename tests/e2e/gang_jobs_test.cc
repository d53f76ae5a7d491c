// Jobs on several bridges at once, run as a program: every device written, validated and left
// protected on its own, a verdict per device, and gangs that cannot take one job refused
// before anything is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/job_fixture.h"
#include "support/temp_dir.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;

// The slower timing keeps a stuck part's 3000 ms of retries to a few thousand transfers.
const std::string kTiming = ",timing=usb-fs";
constexpr size_t kFlashImageAt = 0x5000;

class GangTest : public JobTest {
 protected:
  std::filesystem::path StateOf(size_t index) const {
    return dir_.path() / ("device" + std::to_string(index));
  }

  // One --emulate per device string, each with a state folder of its own.
  ProcessResult RunGang(const std::vector<std::string>& devices,
                        std::vector<std::string> args) const {
    std::vector<std::string> line;
    for (size_t i = 0; i < devices.size(); ++i)
      line.insert(line.end(), {"--emulate", devices[i] + ",state=" + StateOf(i).string()});
    line.insert(line.end(), args.begin(), args.end());
    return RunPelirow(line, 60000);
  }

  Bytes EepromOf(size_t index) const {
    return testing_support::ReadFileBytes(StateOf(index) / "eeprom.bin");
  }
  Bytes FlashOf(size_t index) const {
    return testing_support::ReadFileBytes(StateOf(index) / "flash.bin");
  }
  void SetEepromOf(size_t index, const Bytes& bytes) const {
    std::filesystem::create_directories(StateOf(index));
    testing_support::WriteFileBytes(StateOf(index) / "eeprom.bin", bytes);
  }

  // Whether the device's boot memory holds the image behind its boot header.
  bool Holds(size_t index, bool flash, const Bytes& image) const {
    const Bytes memory = flash ? FlashOf(index) : EepromOf(index);
    const size_t at = flash ? kFlashImageAt : 0;
    if (memory.size() < at + image.size()) return false;
    const bool header = memory[0] == 0x26 && memory[1] == (flash ? 0x50 : 0x00);
    return header && std::equal(image.begin() + 4, image.end(), memory.begin() + at + 4);
  }
};

// The values written to GPIO register 0x80 of one device in a wire trace.
std::vector<uint8_t> GpioWritesOf(const std::string& trace, size_t index) {
  std::string own;
  const std::string prefix = std::to_string(index) + " ";
  for (const std::string& line : Lines(trace))
    if (line.rfind(prefix, 0) == 0) own += line + "\n";
  return GpioWrites(own);
}

std::string PassLines(size_t devices) {
  std::string lines;
  for (size_t i = 0; i < devices; ++i)
    lines += "device " + std::to_string(i) + " 1209:0001: PASS\n";
  return lines + "PASS\n";
}

TEST_F(GangTest, EveryDeviceIsWrittenValidatedAndProtectedAgain) {
  const Bytes image = Firmware(4096, 5);
  const std::string file = Write("fw.bin", image);
  const struct {
    const char* device;
    bool flash;
    size_t count;
  } cases[] = {
      {"hid", false, 2}, {"hid", false, 4}, {"hid,boot=flash", true, 2}, {"uvc", false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " x" + std::to_string(c.count));
    for (size_t i = 0; i < c.count; ++i)
      std::filesystem::remove_all(StateOf(i));
    const std::vector<std::string> devices(c.count, c.device + kTiming);
    const ProcessResult run = RunGang(devices, {"--trace", Path("trace.txt"), "download", file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, ::testing::EndsWith(PassLines(c.count)));
    const std::string trace = Text("trace.txt");
    for (size_t i = 0; i < c.count; ++i) {
      EXPECT_TRUE(Holds(i, c.flash, image)) << "device " << i;
      if (std::string(c.device) != "hid") continue;  // the trace below is HID's report form
      const std::vector<uint8_t> writes = GpioWritesOf(trace, i);
      ASSERT_EQ(writes.size(), 2u) << "device " << i;
      EXPECT_EQ(writes.front() & 0x80, 0) << "device " << i << " released before its writes";
      EXPECT_EQ(writes.back() & 0x80, 0x80) << "device " << i << " protected again";
    }
  }
}

// The lines of the trace that carry one device number, without the number.
std::string OwnLines(const std::string& trace, size_t index) {
  std::string own;
  const std::string prefix = std::to_string(index) + " ";
  for (const std::string& line : Lines(trace)) {
    // Discovery probes the video units' node through the first device, before any job.
    if (line.find(" support ") != std::string::npos) continue;
    if (line.rfind(prefix, 0) == 0) own += line.substr(prefix.size()) + "\n";
  }
  return own;
}

// The devices of a gang run at the same time, yet each one's own lines of the trace are exactly
// those of a job on that device alone, on ports of their own or on one shared bus, and a seed
// replays the same transfer failures whatever the other devices do.
TEST_F(GangTest, EachDeviceSeesOnTheWireWhatAOneDeviceJobSends) {
  const std::string file = Write("fw.bin", Firmware(1024, 9));
  for (const char* device :
       {"hid", "hid,boot=flash", "uvc", "hid,bus=hub,bus-frame=2", "hid,flaky=0.01,seed=3"}) {
    SCOPED_TRACE(device);
    std::filesystem::remove_all(StateOf(0));
    const ProcessResult one =
        RunGang({device + kTiming}, {"--trace", Path("one.txt"), "download", file});
    const std::string alone = OwnLines(Text("one.txt"), 0);
    ASSERT_FALSE(alone.empty());
    for (size_t i = 0; i < 4; ++i)
      std::filesystem::remove_all(StateOf(i));
    const ProcessResult run = RunGang(std::vector<std::string>(4, device + kTiming),
                                      {"--trace", Path("gang.txt"), "download", file});
    EXPECT_EQ(run.status, one.status) << run.err;
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(OwnLines(Text("gang.txt"), i), alone) << "device " << i;
  }
}

// A trace numbers devices once per discovery: looking up a video device's serial number for the
// job's records must not start the numbering again, or one number would name two devices.
TEST_F(GangTest, VideoDevicesKeepTheirTraceNumbersThroughAJob) {
  const std::string file = Write("fw.bin", Firmware(1024, 2));
  const std::vector<std::string> devices = {"uvc" + kTiming, "uvc,legacy" + kTiming};
  std::vector<std::string> alone;
  for (const std::string& device : devices) {
    for (size_t i = 0; i < 2; ++i)
      std::filesystem::remove_all(StateOf(i));
    ASSERT_EQ(RunGang({device}, {"--trace", Path("one.txt"), "download", file}).status, 0);
    alone.push_back(OwnLines(Text("one.txt"), 0));
  }
  for (size_t i = 0; i < 2; ++i)
    std::filesystem::remove_all(StateOf(i));
  ASSERT_EQ(RunGang(devices, {"--trace", Path("gang.txt"), "download", file}).status, 0);
  const std::string first = OwnLines(Text("gang.txt"), 0);
  const std::string second = OwnLines(Text("gang.txt"), 1);
  EXPECT_TRUE((first == alone[0] && second == alone[1]) ||
              (first == alone[1] && second == alone[0]));
}

// One bad unit costs the line only itself: the others are still written and validated, the
// verdict names it, and every device that can still be reached is protected again.
TEST_F(GangTest, AFailingDeviceIsNamedAndTheOthersStillPass) {
  const Bytes image = Firmware(2048, 6);
  const std::string file = Write("fw.bin", image);
  const struct {
    const char* name;
    size_t bad;
    const char* fault;
    const char* status;
    bool reachable;  // the bad device can still be protected again
    bool flash = false;
  } cases[] = {
      {"stuck EEPROM", 2, ",eeprom-stuck", "EEPROM Access Failure.", true},
      {"unplugged half way", 1, ",unplug-after=60", "EEPROM Access Failure. GPIO Read Error...",
       false},
      {"unplugged first", 0, ",unplug-after=20", "EEPROM Access Failure. GPIO Read Error...",
       false},
      // Each device is read back from itself, not from device 0.
      {"flash reads back wrong", 1, ",corrupt-reads", "Firmware Download/Validate Failure.", true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> devices(4, (c.flash ? "hid,boot=flash" : "hid") + kTiming);
    for (size_t i = 0; i < devices.size(); ++i)
      SetEepromOf(i, Pattern(kEepromBytes, static_cast<uint8_t>(i)));
    devices[c.bad] += c.fault;
    const ProcessResult run = RunGang(devices, {"--trace", Path("trace.txt"), "download", file});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 5u) << run.out;
    EXPECT_EQ(lines.back(), "NG");
    for (size_t i = 0; i < devices.size(); ++i) {
      const std::string expected =
          "device " + std::to_string(i) +
          " 1209:0001: " + (i == c.bad ? std::string("NG ") + c.status : std::string("PASS"));
      EXPECT_EQ(lines[lines.size() - 5 + i], expected);
      if (i == c.bad) continue;
      EXPECT_TRUE(Holds(i, c.flash, image)) << "device " << i;
    }
    EXPECT_FALSE(Holds(c.bad, c.flash, image));
    const std::string trace = Text("trace.txt");
    for (size_t i = 0; i < devices.size(); ++i) {
      if (i == c.bad && !c.reachable) continue;
      const std::vector<uint8_t> writes = GpioWritesOf(trace, i);
      ASSERT_FALSE(writes.empty()) << "device " << i;
      EXPECT_EQ(writes.back() & 0x80, 0x80) << "device " << i << " protected again";
    }
  }
}

// A device whose chip id cannot be read at start is shown without a generation, and no job
// programs it under a guessed one; the rest of the gang is still served.
TEST_F(GangTest, ADeviceOfUnknownGenerationIsNamedAndLeftAlone) {
  const Bytes image = Firmware(1024, 3);
  const std::string file = Write("fw.bin", image);
  const std::vector<std::string> devices = {"hid" + kTiming, "hid,flaky=1" + kTiming};
  SetEepromOf(1, Pattern(kEepromBytes, 2));

  ProcessResult run = RunGang(devices, {"list"});
  EXPECT_THAT(Lines(run.out), ::testing::ElementsAre("0 hid - 1209:0001 gen=1 boot=eeprom",
                                                     "1 hid - 1209:0001 gen=? boot=?"));
  run = RunGang(devices, {"download", file});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.out, ::testing::EndsWith("device 0 1209:0001: PASS\n"
                                           "device 1 1209:0001: NG EEPROM Access Failure.\nNG\n"));
  EXPECT_TRUE(Holds(0, false, image));
  EXPECT_TRUE(EepromOf(1) == Pattern(kEepromBytes, 2));
}

// Devices that would need different jobs, or a device the job would leave out, stop the job
// before anything is written.
TEST_F(GangTest, AGangThatCannotTakeOneJobIsRefusedUntouched) {
  const std::string file = Write("fw.bin", Firmware(1024, 7));
  const struct {
    std::vector<std::string> devices;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"hid", "hid,boot=flash", "hid"},
       {"download", file},
       "devices 0 and 2 boot from EEPROM, device 1 from SPI flash"},
      {{"hid", "hid", "hid,boot=flash"},
       {"download", "--page", file},
       "devices 0 and 1 boot from EEPROM, device 2 from SPI flash"},
      {{"uvc", "uvc-vx"}, {"download", file}, "device 1 uses another extension unit than device 0"},
      {{"hid,boot=flash", "hid,gen=5,boot=flash"},
       {"two-image", file},
       "device 1 needs another device block than device 0"},
      {{"hid", "hid"}, {"upload", Path("up.bin")}, "choose it with --device N"},
      // The table holds 24: the 25th device would be left out without a word.
      {std::vector<std::string>(25, "hid"),
       {"download", file},
       "25 USB devices are attached, 24 can be served at once"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    for (size_t i = 0; i < c.devices.size(); ++i)
      SetEepromOf(i, Pattern(kEepromBytes, static_cast<uint8_t>(i + 1)));
    std::vector<std::string> args = {"--trace", Path("trace.txt")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult run = RunGang(c.devices, args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(run.out, "");
    for (size_t i = 0; i < c.devices.size(); ++i) {
      EXPECT_TRUE(EepromOf(i) == Pattern(kEepromBytes, static_cast<uint8_t>(i + 1)));
      EXPECT_TRUE(GpioWritesOf(Text("trace.txt"), i).empty()) << "nothing lifted";
    }
    EXPECT_FALSE(std::filesystem::exists(Path("up.bin")));
  }
}

// --device N takes that device alone; the others are not touched.
TEST_F(GangTest, DeviceNamesTheOneDeviceOfAJob) {
  const Bytes image = Firmware(1024, 8);
  const std::string file = Write("fw.bin", image);
  const std::vector<std::string> devices(3, "hid" + kTiming);
  for (size_t i = 0; i < devices.size(); ++i)
    SetEepromOf(i, Pattern(kEepromBytes, static_cast<uint8_t>(i + 1)));

  ProcessResult run = RunGang(devices, {"--device", "1", "download", file});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, ::testing::EndsWith("device 1 1209:0001: PASS\nPASS\n"));
  EXPECT_TRUE(Holds(1, false, image));
  EXPECT_TRUE(EepromOf(0) == Pattern(kEepromBytes, 1));
  EXPECT_TRUE(EepromOf(2) == Pattern(kEepromBytes, 3));

  run = RunGang(devices, {"--device", "1", "upload", Path("up.bin"), "--size", "1024"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(testing_support::ReadFileBytes(Path("up.bin")) == image);
}

// Page-alternating downloads switch each device from its own active page.
TEST_F(GangTest, EachDeviceAlternatesFromItsOwnPage) {
  const Bytes image = Firmware(2048, 9);
  const std::string file = Write("fw.bin", image);
  const std::vector<std::string> devices(2, "hid" + kTiming);
  Bytes page0(kEepromBytes, 0xFF);
  Put(page0, 0, {0x26, 0x00, 0x01, 0x00});
  Bytes page1 = page0;
  page1[1] = 0x08;
  SetEepromOf(0, page0);
  SetEepromOf(1, page1);

  ProcessResult run = RunGang(devices, {"download", "--page", "--layout", "0", file});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(EepromOf(0)[1], 0x08) << "Page_0 was active: Page_1 written";
  EXPECT_EQ(EepromOf(1)[1], 0x00) << "Page_1 was active: Page_0 written";
  EXPECT_TRUE(std::equal(image.begin() + 4, image.end(), EepromOf(0).begin() + 0x800 + 4));
  EXPECT_TRUE(std::equal(image.begin() + 4, image.end(), EepromOf(1).begin() + 4));

  run = RunGang(devices, {"page", "get"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "device 0 1209:0001: 1\ndevice 1 1209:0001: 0\n");
}

}  // namespace
}  // namespace e2e
