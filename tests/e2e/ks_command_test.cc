// `pelirow` against emulated bridges behind vendor-video and BDA drivers: the device is listed
// with its kind, and a download and an upload leave the same memories and files as over HID.
#include <gtest/gtest.h>

#include "e2e/transport_jobs.h"

namespace e2e {
namespace {

class KsCommandTest : public TransportJobTest {};

TEST_F(KsCommandTest, ListShowsTheKindAndTheIdsOfThePath) {
  const struct {
    const char* device;
    const char* line;
  } cases[] = {
      {"vendor,vid=0x0c4d,pid=0x3420,boot=flash", "0 vendor - 0c4d:3420 gen=1 boot=flash\n"},
      {"bda,pid=0x2002", "0 bda - 1209:2002 gen=1 boot=eeprom\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    const ProcessResult run = RunPelirow({"--emulate", c.device, "list"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.line);
  }
}

TEST_F(KsCommandTest, DownloadAndUploadMatchTheHidRun) {
  ExpectJobsMatchHid(",boot=eeprom,timing=usb-fs", {"vendor", "bda"});
  // The BDA set carries no SPI: only the vendor-video bridge reaches a flash.
  ExpectJobsMatchHid(",boot=flash,timing=usb-fs", {"vendor"});
}

TEST_F(KsCommandTest, FlashJobOverBdaFailsWithoutTouchingTheFlash) {
  const std::string fw_path = Write("fw.bin", Firmware(4096, 3));
  SetFlash(Pattern(kFlashBytes, 1));
  const ProcessResult run = Run("bda,boot=flash", {"download", fw_path});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(Lines(run.out).back(), "NG");
  EXPECT_EQ(Difference(Flash(), Pattern(kFlashBytes, 1)), "");
}

}  // namespace
}  // namespace e2e
