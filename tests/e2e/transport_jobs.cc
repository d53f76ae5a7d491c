#include "e2e/transport_jobs.h"

#include <gmock/gmock.h>

namespace e2e {

void TransportJobTest::ExpectJobsMatchHid(const std::string& settings,
                                          const std::vector<std::string>& devices) {
  const Bytes fw = Firmware(4096, 3);
  const std::string fw_path = Write("fw.bin", fw);
  SetEeprom(Pattern(kEepromBytes, 1));
  SetFlash(Pattern(kFlashBytes, 1));
  ProcessResult run = Run("hid" + settings, {"download", fw_path});
  ASSERT_EQ(run.status, 0) << run.err;
  const Bytes eeprom = Eeprom();
  const Bytes flash = Flash();

  for (const std::string& device : devices) {
    SCOPED_TRACE(device + settings);
    SetEeprom(Pattern(kEepromBytes, 1));
    SetFlash(Pattern(kFlashBytes, 1));
    run = Run(device + settings, {"download", fw_path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, ::testing::HasSubstr("Firmware Download/Validate Success.\ndevice 0 "));
    EXPECT_THAT(run.out, ::testing::EndsWith(": PASS\nPASS\n"));
    EXPECT_EQ(Difference(Eeprom(), eeprom), "");
    EXPECT_EQ(Difference(Flash(), flash), "");

    run = Run(device + settings, {"upload", Path("up.bin"), "--size", "4096"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Difference(testing_support::ReadFileBytes(Path("up.bin")), fw), "");
  }
}

}  // namespace e2e
