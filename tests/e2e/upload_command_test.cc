// `pelirow upload` run as a program: each kind gives a file that equals what the memory holds,
// passes `image check` when checksummed, and downloads again to the same memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/job_fixture.h"

namespace e2e {
namespace {

class UploadTest : public JobTest {};

Bytes Slice(const Bytes& bytes, size_t at, size_t size) {
  return Bytes(bytes.begin() + static_cast<ptrdiff_t>(at),
               bytes.begin() + static_cast<ptrdiff_t>(at + size));
}

TEST_F(UploadTest, UploadedFilesMatchTheMemoryAndDownloadAgain) {
  const Bytes fw = Firmware(4096, 1);
  const std::string fw_path = Write("fw.bin", fw);
  const std::string up = Path("up.bin");
  // The slot header that a slot download puts into bytes 7 to 10 of the slot's content.
  Bytes slot_fw = fw;
  Put(slot_fw, 11, {0x26, 0x01, 0x00, 0x00});
  Stamp(slot_fw);
  const Bytes two_image = Firmware(0x2004, 2);

  const struct {
    const char* name;
    const char* device;
    std::vector<std::string> download;  // fills the memory first, and again from the file
    std::vector<std::string> upload;
    bool checksummed;
    std::function<Bytes(const Bytes& eeprom, const Bytes& flash)> expected;  // the file
  } cases[] = {
      {"boot EEPROM",
       "hid,timing=usb-fs",  // fewer retries through the EEPROM's write cycles
       {"download"},
       {"--size", "4096"},
       true,
       [&](const Bytes&, const Bytes&) { return fw; }},
      {"boot EEPROM, raw: the header instead of the checksum",
       "hid,timing=usb-fs",  // fewer retries through the EEPROM's write cycles
       {"download"},
       {"--size", "4096", "--raw"},
       false,
       [](const Bytes& eeprom, const Bytes&) { return Slice(eeprom, 0, 4096); }},
      {"boot flash",
       "hid,boot=flash",
       {"download"},
       {"--size", "4096"},
       true,
       [&](const Bytes&, const Bytes&) { return fw; }},
      {"flash slot 1",
       "hid,boot=flash",
       {"slot-download", "--slot", "1"},
       {"--kind", "slot", "--address", "0x10000", "--size", "4096"},
       true,
       [&](const Bytes&, const Bytes&) { return slot_fw; }},
      {"two-image layout",
       "hid,boot=flash",
       {"two-image"},
       {"--kind", "two-image", "--size", "0x2010"},
       true,
       [](const Bytes&, const Bytes& flash) {
         Bytes file = Slice(flash, 0, 0x2010);
         file.insert(file.begin(), 4, 0);
         Stamp(file);
         return file;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetEeprom(Pattern(kEepromBytes, 3));
    SetFlash(Pattern(kFlashBytes, 3));
    const std::string source = c.download[0] == "two-image" ? Write("2i.bin", two_image) : fw_path;
    std::vector<std::string> download = c.download;
    download.insert(download.begin() + 1, source);
    ASSERT_EQ(Run(c.device, download).status, 0);
    const Bytes eeprom = Eeprom();
    const Bytes flash = Flash();

    std::vector<std::string> upload = {"upload", up};
    upload.insert(upload.end(), c.upload.begin(), c.upload.end());
    const ProcessResult run = Run(c.device, upload);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(Lines(run.out).back(), "PASS");
    EXPECT_EQ(Difference(testing_support::ReadFileBytes(up), c.expected(eeprom, flash)), "");
    if (!c.checksummed) continue;
    EXPECT_EQ(RunPelirow({"image", "check", up}).out, "ok\n");

    download[1] = up;
    ASSERT_EQ(Run(c.device, download).status, 0);
    EXPECT_EQ(Difference(Eeprom(), eeprom), "");
    EXPECT_EQ(Difference(Flash(), flash), "");
  }
}

TEST_F(UploadTest, EepromRangeEndsAt0x7fff) {
  const Bytes eeprom = Pattern(kEepromBytes, 4);
  SetEeprom(eeprom);
  const ProcessResult run =
      Run("hid", {"upload", Path("up.bin"), "--address", "0x4000", "--size", "0x3fff"});
  ASSERT_EQ(run.status, 0) << run.err;
  Bytes expected = Slice(eeprom, 0x4000, 0x3FFF);
  Stamp(expected);
  EXPECT_EQ(Difference(testing_support::ReadFileBytes(Path("up.bin")), expected), "");

  const ProcessResult refused =
      Run("hid", {"upload", Path("up2.bin"), "--address", "0x4000", "--size", "0x4000"});
  EXPECT_EQ(refused.status, 2);
}

}  // namespace
}  // namespace e2e
