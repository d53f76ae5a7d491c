// `pelirow` against emulated UVC bridges (the maker's extension unit): the device is listed as
// such, and a download and an upload leave the same memories and files as over HID.
#include <gtest/gtest.h>

#include "e2e/transport_jobs.h"

namespace e2e {
namespace {

class UvcCommandTest : public TransportJobTest {};

TEST_F(UvcCommandTest, ListShowsTheKindAndTheUnitVariant) {
  const ProcessResult run = RunPelirow({"--emulate", "uvc,pid=0x3420,gen=6,boot=flash", "list"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "0 uvc 0 1209:3420 gen=6 boot=flash\n");
}

TEST_F(UvcCommandTest, DownloadAndUploadMatchTheHidRun) {
  // By boot memory, through the unit's register forms.
  ExpectJobsMatchHid(",boot=eeprom,timing=usb-fs", {"uvc", "uvc,legacy", "uvc,xu-forms=reg"});
  ExpectJobsMatchHid(",boot=flash,timing=usb-fs", {"uvc", "uvc,xu-forms=xdata"});
}

}  // namespace
}  // namespace e2e
