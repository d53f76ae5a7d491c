// `pelirow` against emulated VX5210 and ZEKTA bridges: listed with their unit variant and
// generation, `info` shows the generation-2 boot header, and a download, which the VX5210 unit's
// one-byte I2C commands cannot carry, fails without touching the EEPROM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/job_fixture.h"

namespace e2e {
namespace {

class UvcVxCommandTest : public JobTest {};

TEST_F(UvcVxCommandTest, ListShowsTheVariantAndGeneration) {
  const ProcessResult run =
      RunPelirow({"--emulate", "uvc-vx", "--emulate", "uvc-zekta,pid=0x0042", "list"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "0 uvc 1 1778:0001 gen=2 boot=eeprom\n"
            "1 uvc 2 1209:0042 gen=3 boot=?\n");
}

TEST_F(UvcVxCommandTest, InfoShowsTheGeneration2BootHeader) {
  // A device without saved memories comes with a factory header.
  ProcessResult run = RunPelirow({"--emulate", "uvc-vx", "info"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "firmware version: v01.07\n"
            "usb string 0: \"VX5210 Camera\"\n"
            "usb string 1: \"Emulated Bridge\"\n"
            "usb string 2: \"EMU0001\"\n"
            "chip version: 0x90\n");

  // One loaded through state=: version at 9 and 10, string addresses at 21 to 23 (0: none),
  // a length byte, and text cut at 31 bytes.
  Bytes eeprom(kEepromBytes, 0xFF);
  Put(eeprom, 0, Bytes(47, 0x00));
  Put(eeprom, 9, {0x12, 0xA5});
  Put(eeprom, 21, {0x60, 0x00, 0x80});
  Put(eeprom, 0x60, {0x04, 'A', 'c', 'm', 0xE9});  // Windows-1252 e acute
  Put(eeprom, 0x80, {40});
  Put(eeprom, 0x81, Bytes(40, 'x'));
  SetEeprom(eeprom);
  run = Run("uvc-vx", {"info"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "firmware version: v12.A5\n"
            "usb string 0: \"\"\n"
            "usb string 1: \"Acm\xC3\xA9\"\n"
            "usb string 2: \"" +
                std::string(31, 'x') +
                "\"\n"
                "chip version: 0x90\n");
  EXPECT_EQ(Difference(Eeprom(), eeprom), "");
}

TEST_F(UvcVxCommandTest, DownloadFailsBeforeAnythingReachesTheEeprom) {
  Bytes eeprom = Pattern(kEepromBytes, 7);
  SetEeprom(eeprom);
  const std::string image = Write("fw.bin", Firmware(4096, 3));
  // The slower timing keeps the 3000 ms of retries to a few hundred transfers.
  const ProcessResult run = Run("uvc-vx,timing=usb-fs", {"download", image});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[lines.size() - 3], "EEPROM Access Failure.");
  EXPECT_EQ(lines[lines.size() - 2], "device 0 1778:0001: NG EEPROM Access Failure.");
  EXPECT_EQ(lines.back(), "NG");
  EXPECT_EQ(Difference(Eeprom(), eeprom), "");
}

// The strings live in the write-protected boot EEPROM: the command lifts the protection around
// the write and reads the text back, so a device that keeps nothing is a failure, not a success.
TEST_F(UvcVxCommandTest, UsbStringSetStoresTheTextOrSaysItDidNot) {
  Bytes eeprom(kEepromBytes, 0xFF);
  Put(eeprom, 0, Bytes(47, 0x00));
  Put(eeprom, 21, {0x60, 0x40, 0x00});  // string 2 has no place
  SetEeprom(eeprom);
  ProcessResult run = Run("uvc-vx", {"usb-string", "set", "1", "Caf\xC3\xA9"});
  ASSERT_EQ(run.status, 0) << run.err;
  Put(eeprom, 0x60, {4, 'C', 'a', 'f', 0xE9});
  EXPECT_EQ(Difference(Eeprom(), eeprom), "");

  const struct {
    const char* device;
    const char* type;
    std::string text;
    int status;
  } refused[] = {
      {"uvc-vx", "1", std::string(32, 'x'), 2},  // longer than the chip keeps
      {"uvc-vx", "1", "\xE6\x97\xA5", 2},        // not in the ANSI code page
      {"uvc-vx", "2", "Other", 1},               // nowhere to keep it: reads back empty
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    run = Run(c.device, {"usb-string", "set", c.type, c.text});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err, "");
  }
}

// What a transport does not carry is named and refused before anything is sent.
TEST_F(UvcVxCommandTest, OperationsATransportLacksAreRefusedByName) {
  const struct {
    const char* device;
    std::vector<std::string> command;
    const char* message;
  } cases[] = {
      {"uvc-vx", {"flash", "id"}, "device 0 (uvc variant 1) carries no SPI flash commands"},
      {"uvc-zekta", {"reg", "read", "0x0a"}, "device 0 (uvc variant 2) carries no register reads"},
      {"bda",
       {"flash", "read", "0", "16", "out.bin"},
       "device 0 (bda) carries no SPI flash commands"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    std::vector<std::string> args = {"--emulate", c.device, "--trace", "-"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const ProcessResult run = RunPelirow(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(" fail"), std::string::npos) << "nothing is sent: " << run.err;
  }
}

}  // namespace
}  // namespace e2e
