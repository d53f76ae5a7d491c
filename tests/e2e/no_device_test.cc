// Without a bridge attached (no --emulate, and none on the machine) the device commands refuse
// as the dialog's download does, and leave everything as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/job_fixture.h"

namespace e2e {
namespace {

class NoDeviceTest : public JobTest {};

TEST_F(NoDeviceTest, ListAndDownloadEndWithNoUsbDeviceFound) {
  // Wine, given a display, shows a virtual mouse and keyboard of its own (VID 0x845e) as HID
  // interfaces; without the bridge's feature reports they must never be listed.
  const ProcessResult probe = RunPelirow({"list"});
  if (probe.status == 0) {
    EXPECT_EQ(probe.out.find(" 845e:"), std::string::npos) << probe.out;
    GTEST_SKIP() << "a bridge is attached to this machine";
  }
  const Bytes image = Firmware(1024, 3);
  const std::string file = Write("fw.bin", image);
  const std::vector<std::vector<std::string>> runs = {{"list"}, {"download", file}};
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.front());
    const ProcessResult run = RunPelirow(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "pelirow: No USB Device Found!\n");
  }
  const std::string after = Text("fw.bin");
  EXPECT_EQ(Difference(Bytes(after.begin(), after.end()), image), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2)
      << "only the image and the emulator's state folder";
}

}  // namespace
}  // namespace e2e
