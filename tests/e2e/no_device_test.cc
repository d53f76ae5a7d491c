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
  if (RunPelirow({"list"}).status == 0) GTEST_SKIP() << "a bridge is attached to this machine";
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
