// `pelirow flash ...` run as a program against an emulated bridge whose flash lives in a state
// folder: what a write leaves in the part, what a read gets back, and what bad input changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/pelirow_process.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing_support::Bytes;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

constexpr size_t kFlashBytes = 512 * 1024;  // the default part, WinBond 20X40

using testing_support::Pattern;

class FlashCommandTest : public ::testing::Test {
 protected:
  // Fills the part with a known pattern before each test, so a byte changed outside a command's
  // range shows up when the whole flash is compared.
  FlashCommandTest() {
    state = dir.path() / "dev";
    fs::create_directory(state);
    WriteFileBytes(state / "flash.bin", Pattern(kFlashBytes, 0));
  }

  // Each call starts a new process, so flash contents carry from one command to the next only
  // through the state folder. The emulation options go in front of the subcommand.
  ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--emulate", "hid,boot=flash,state=" + state.string()});
    return RunPelirow(args);
  }
  Bytes Flash() const { return ReadFileBytes(state / "flash.bin"); }
  std::string File(const std::string& name) const { return (dir.path() / name).string(); }

  testing_support::TempDir dir;
  fs::path state;
};

TEST_F(FlashCommandTest, WriteThenReadRoundTripKeepsEveryOtherByte) {
  const Bytes data = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11, 0x22, 0x33,
                      0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
  WriteFileBytes(File("in.bin"), data);
  const std::string trace = File("trace.txt");

  // The 16 bytes run from 0x0FF8 to 0x1007 and so cross the 4 KiB sector boundary at 0x1000, eight
  // on each side. The rest of both sectors has to survive.
  const ProcessResult write = Run({"--trace", trace, "flash", "write", "0x0ff8", File("in.bin")});
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.out, "");
  Bytes expected = Pattern(kFlashBytes, 0);
  std::copy(data.begin(), data.end(), expected.begin() + 0x0FF8);
  const Bytes flash = Flash();
  ASSERT_EQ(flash.size(), kFlashBytes);
  // This form of mismatch takes no end for the second range, so the size check above must come
  // first.
  const auto [at, _] = std::mismatch(flash.begin(), flash.end(), expected.begin());
  EXPECT_EQ(at, flash.end()) << "first wrong byte at " << (at - flash.begin());

  // The last status write the part was sent sets both block-protect bits again: report 0x93,
  // target 0, two bytes, chip select released, 0x01 and the new status.
  const std::string prefix = "hid set 93 00 02 01 01 ";
  std::ifstream lines(trace);
  std::string last_status;
  for (std::string line; std::getline(lines, line);) {
    // Each match overwrites the one before, which leaves the two hex digits of the final status
    // write.
    if (const size_t at = line.find(prefix); at != std::string::npos) {
      last_status = line.substr(at + prefix.size(), 2);
    }
  }
  ASSERT_FALSE(last_status.empty());
  const auto status = std::stoul(last_status, nullptr, 16);
  EXPECT_EQ(status & 0x0C, 0x0Cu) << last_status;

  // Reads 0x0FF0 to 0x100F: eight old bytes, the 16 written ones, then eight old bytes.
  const ProcessResult read = Run({"flash", "read", "0x0ff0", "0x20", File("out.bin")});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(ReadFileBytes(File("out.bin")),
            Bytes(expected.begin() + 0x0FF0, expected.begin() + 0x1010));

  const ProcessResult id = Run({"flash", "id"});
  EXPECT_EQ(id.status, 0) << id.err;
  EXPECT_EQ(id.out, "WinBond 20X40 - 4Mbit\n");

  const ProcessResult erase = Run({"flash", "erase", "0x1000"});
  ASSERT_EQ(erase.status, 0) << erase.err;
  // The erased sector holds the second half of the written data. The first half, at 0x0FF8 to
  // 0x0FFF, must remain.
  std::fill_n(expected.begin() + 0x1000, 0x1000, 0xFF);
  EXPECT_TRUE(Flash() == expected);
}

TEST_F(FlashCommandTest, BadInputIsRefusedAndChangesNothing) {
  WriteFileBytes(File("in.bin"), Bytes(16, 0x00));
  // The flash ends at 0x80000. Sixteen bytes from 0x7fff8 would end at 0x80008, and two from
  // 0x7ffff at 0x80001. 0x1000000 needs more than 24 bits, and its message must name the argument.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"flash", "write", "0x7fff8", File("in.bin")}, "runs past the end of the flash"},
      {{"flash", "write", "0", File("missing.bin")}, "missing.bin"},
      {{"flash", "read", "0x7ffff", "2", File("out.bin")}, "runs past the end of the flash"},
      {{"flash", "read", "0", "0", File("out.bin")}, "LEN"},
      {{"flash", "erase", "0x1234"}, "not the start of a 4 KiB sector"},
      {{"flash", "erase", "0x80000"}, "runs past the end of the flash"},
      {{"flash", "write", "0x1000000", File("in.bin")}, "ADDR"},
  };
  for (const auto& [args, message] : cases) {
    const ProcessResult result = Run(args);
    // Refused input exits with 2, while the failed device operation below exits with 1.
    EXPECT_EQ(result.status, 2) << args[1] << " " << args[2];
    EXPECT_THAT(result.err, HasSubstr(message));
    EXPECT_FALSE(fs::exists(File("out.bin")));
  }
  // One comparison after the loop covers all the cases, so a failure here does not tell which
  // command changed the flash.
  EXPECT_TRUE(Flash() == Pattern(kFlashBytes, 0));

  // A part that never identifies is a failed device operation.
  const ProcessResult id = RunPelirow({"--emulate", "hid,boot=flash,flash=ffffff", "flash", "id"});
  EXPECT_EQ(id.status, 1);
  EXPECT_THAT(id.err, HasSubstr("no supported SPI flash"));
}

}  // namespace
}  // namespace e2e
