// What the job commands refuse before any device work: each refusal with its text, in the
// order the start operations check, exit status 2, nothing printed on the output and nothing
// changed in the device's memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/job_fixture.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;

class JobRefusalTest : public JobTest {};

// The cases share one loop, which seeds the EEPROM, runs pelirow on the hid device and then
// demands exit 2, an empty output, exactly the listed error lines in order, an unchanged EEPROM
// and no up.bin. A new refusal needs only a table entry.
TEST_F(JobRefusalTest, RefusalsComeInOrderAndChangeNothing) {
  Bytes bad = Firmware(1024, 1);
  // Byte 10 lies in the range the checksum covers, so flipping one bit after stamping breaks the
  // checksum and leaves the size valid.
  bad[10] ^= 1;
  const std::string good = Write("good.bin", Firmware(1024, 2));
  const std::string broken = Write("bad.bin", bad);
  const std::string missing = Path("missing.bin");
  const std::string empty = Write("empty.bin", {});
  // Together the halves hold 131072 + 131073 = 262145 bytes, one more than 256 KiB, though each
  // alone is far below that. huge reaches the same total in a single file.
  const std::string half_a = Write("half-a.bin", Firmware(131072, 3));
  const std::string half_b = Write("half-b.bin", Firmware(131073, 4));
  const std::string huge = Write("huge.bin", Firmware(262145, 5));

  // All the initialisers run before the first case, and 4097.bin is written by just one of them,
  // the layout 1 case; the page and small slot cases name the same path and need that entry to
  // stay. Several sizes sit just past a limit: 4097 against 4096, 2049 against 2048.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> err;  // each line holds its text, in this order
  } cases[] = {
      {"missing file, no one to answer",
       {"download", missing},
       {"File 0 open Error! (No such file or directory) [Cancel]"}},
      {"missing file, answered OK",
       {"--yes", "download", missing},
       {"File 0 open Error! (No such file or directory) [OK]",
        "pelirow: File Doesn't Exist or Open File Error! (No such file or directory)"}},
      {"empty file, answered OK",
       {"--yes", "download", empty},
       {"File 0 open Error! (0 bytes) [OK]", "pelirow: Read File Failure!"}},
      {"bad checksum, no one to answer",
       {"download", broken},
       {"File 0 CRC Checksum Error! Continue? [Cancel]"}},
      {"bad checksum, answered OK: the loaded image is checked again",
       {"--yes", "download", broken},
       {"File 0 CRC Checksum Error! Continue? [OK]", "pelirow: File CRC Checksum Error!"}},
      {"layout 1 takes 4096 bytes",
       {"download", Write("4097.bin", Firmware(4097, 6))},
       {"pelirow: Error, The File Size is Over Firmware Maximum Limit!"}},
      {"layout 0 takes 2048 bytes",
       {"download", Write("2049.bin", Firmware(2049, 7)), "--layout", "0"},
       {"pelirow: Error, The File Size is Over Firmware Maximum Limit!"}},
      {"page download, layout 1",
       {"download", "--page", Path("4097.bin")},
       {"pelirow: Error, The File Size is Over Firmware Maximum Limit!"}},
      {"small slots take 4096 bytes",
       {"slot-download", Path("4097.bin"), "--slot", "1", "--config", "0x08"},
       {"pelirow: Error, The File Size is Over Firmware Maximum Limit!"}},
      {"two files over the image buffer",
       {"two-image", half_a, half_b},
       {"pelirow: File 0 + File 1 max size > 64K!"}},
      {"one file over the image buffer: its checksum is asked about first",
       {"--yes", "download", huge, "--layout", "8"},
       {"File 0 CRC Checksum Error! Continue? [OK]", "pelirow: File 0 + File 1 max size > 64K!"}},
      {"EEPROM upload past 0x7fff",
       {"upload", Path("up.bin"), "--address", "0x4000", "--size", "0x4000"},
       {"pelirow: Wrong Firmware Upload Size or Address!"}},
      {"upload too small for its checksum",
       {"upload", Path("up.bin"), "--size", "3"},
       {"pelirow: --size 3 is out of range"}},
      {"two-image upload over its buffer",
       {"upload", Path("up.bin"), "--kind", "two-image", "--size", "262141"},
       {"pelirow: --size 262141 is out of range"}},
      {"a header of 15 bytes",
       {"two-image", good, "--header", "000102030405060708090a0b0c0d0e"},
       {"pelirow: --header: 15 bytes"}},
      {"a path the request cannot hold",
       {"download", Path(std::string(300, 'f'))},
       {"characters long; at most 259 fit"}},
      {"a device that is not attached",
       {"--device", "1", "download", good},
       {"pelirow: USB Device 1 Not Found!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeded anew for each case, so damage done by one cannot carry over into the next.
    SetEeprom(Pattern(kEepromBytes, 9));
    const ProcessResult run = Run("hid", c.args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    // Fatal, since the loop below indexes c.err by line and extra output would read past its end.
    // A failure here also ends the test, skipping the cases that remain.
    ASSERT_EQ(lines.size(), c.err.size()) << run.err;
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_THAT(lines[i], HasSubstr(c.err[i]));
    EXPECT_TRUE(Eeprom() == Pattern(kEepromBytes, 9));
    // The upload cases name this file as their target; a refused upload must not leave even an
    // empty one.
    EXPECT_FALSE(std::filesystem::exists(Path("up.bin")));
  }
}

// Ranges that run past the memory are refused before anything is read or written, once the
// flash is identified: exit 2, no file made, the memories as they were.
TEST_F(JobRefusalTest, RangesPastTheMemoryAreRefusedBeforeAnyWork) {
  const std::string small = "hid,boot=flash,flash=MX25L512E";  // 64 KiB
  const std::string up = Path("up.bin");
  // Here message is looked for anywhere in the error output, so other lines may stand beside it.
  // Some ranges start inside the flash and only end outside it: 0x7ff00 + 0x200 = 0x80100 passes
  // the 0x80000 bytes of the default part, and 0xff00 + 0x200 = 0x10100 passes 64 KiB. The
  // combined image case uses a file of exactly 64 KiB, which leaves no room for anything joined to
  // it.
  const struct {
    const char* name;
    std::string device;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"slot upload past the end",
       "hid,boot=flash",
       {"upload", up, "--kind", "slot", "--address", "0x7ff00", "--size", "0x200"},
       "Upload Range Runs Past the End of the SPI Flash! (device 0: 524288 bytes)"},
      {"boot upload from flash past the end",
       small,
       {"upload", up, "--address", "0xb000", "--size", "0x1000"},
       "Upload Range Runs Past the End of the SPI Flash!"},
      {"two-image upload of 128 KiB from 64 KiB",
       small,
       {"upload", up, "--kind", "two-image", "--size", "0x10001"},
       "Upload Range Runs Past the End of the SPI Flash!"},
      {"two-image upload of 192 KiB from 128 KiB",
       "hid,boot=flash,flash=MX25L1021E",
       {"upload", up, "--kind", "two-image", "--size", "0x30000"},
       "Upload Range Runs Past the End of the SPI Flash! (device 0: 131072 bytes)"},
      {"EEPROM upload from the active page past 64 KiB",
       "hid",
       {"upload", up, "--address", "0xffff", "--size", "0x10001"},
       "Wrong Firmware Upload Size or Address!"},
      {"a slot past the end",
       small,
       {"slot-download", Write("fw.bin", Firmware(256, 1)), "--slot", "1", "--config", "0"},
       "Flash Slot Runs Past the End of the SPI Flash! (device 0: 65536 bytes)"},
      {"a combined image larger than the flash",
       small,
       {"two-image", Write("big.bin", Firmware(0x10000, 2))},
       "The Combined Image is Larger than the SPI Flash!"},
      {"a flash write past the end",
       small,
       {"flash", "write", "0xff00", Write("part.bin", Firmware(0x200, 3))},
       "runs past the end of the flash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The seeded file must be as large as the part named in the device string. small is compared
    // as a whole string, so a case that adds a setting to it, or names another part, gets the 512
    // KiB default unless a branch is added.
    const size_t flash_bytes = c.device == small                                  ? 65536
                               : c.device.find("MX25L1021E") != std::string::npos ? 131072
                                                                                  : kFlashBytes;
    // Both memories are seeded whichever one the device boots from, so a stray write to the other
    // is caught too.
    SetFlash(Pattern(flash_bytes, 7));
    SetEeprom(Pattern(kEepromBytes, 8));
    const ProcessResult run = Run(c.device, c.args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    // Nothing deletes up.bin between cases, so a file made by one case fails the later ones as
    // well.
    EXPECT_FALSE(std::filesystem::exists(up));
    EXPECT_TRUE(Flash() == Pattern(flash_bytes, 7));
    EXPECT_TRUE(Eeprom() == Pattern(kEepromBytes, 8));
  }
}

}  // namespace
}  // namespace e2e
