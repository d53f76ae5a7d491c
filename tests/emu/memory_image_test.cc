#include "emu/memory_image.h"

#include <gtest/gtest.h>

#include "emu/chip.h"
#include "emu/hid_bridge.h"
#include "support/temp_dir.h"

namespace emu {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

DeviceConfig WithState(const std::filesystem::path& dir) {
  DeviceConfig config;
  config.eeprom_size = 4096;
  config.flash_id = 0xC22010;  // 64 KiB
  config.state_dir = dir.string();
  return config;
}

TEST(MemoryImage, MissingFilesStartErasedAndAreSavedOnTheWayOut) {
  TempDir temp;
  const auto dir = temp.path() / "new" / "dev";
  {
    std::string error;
    auto chip = Chip::Create(WithState(dir), nullptr, &error);
    ASSERT_NE(chip, nullptr) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_EQ(chip->eeprom().memory()[100], 0xFF);
    EXPECT_EQ(chip->flash().memory()[100], 0xFF);
    EXPECT_EQ(chip->flash().StoredStatus(), kFlashStatusBp);  // a new part comes protected
    chip->flash().RestoreStatus(0x00);
    chip->eeprom().memory()[1] = 0x26;
    chip->flash().memory()[0xFFFF] = 0x50;
  }
  const auto eeprom = ReadFileBytes(dir / "eeprom.bin");
  const auto flash = ReadFileBytes(dir / "flash.bin");
  ASSERT_EQ(eeprom.size(), 4096u);
  ASSERT_EQ(flash.size(), 65536u);
  EXPECT_EQ(eeprom[1], 0x26);
  EXPECT_EQ(flash[0xFFFF], 0x50);
  EXPECT_FALSE(std::filesystem::exists(dir / "eeprom.bin.new"));

  std::string error;
  auto again = Chip::Create(WithState(dir), nullptr, &error);
  ASSERT_NE(again, nullptr) << error;
  EXPECT_EQ(again->eeprom().memory()[1], 0x26);
  EXPECT_EQ(again->flash().memory()[0xFFFF], 0x50);
  EXPECT_EQ(again->flash().StoredStatus(), 0x00);  // left unprotected, found unprotected
}

TEST(MemoryImage, WrongSizeOrUnusableFolderIsRefusedAndLeftAlone) {
  TempDir temp;
  std::filesystem::create_directories(temp.path());
  WriteFileBytes(temp.path() / "eeprom.bin", std::vector<uint8_t>(4096, 0x11));
  WriteFileBytes(temp.path() / "flash.bin", std::vector<uint8_t>(1000, 0x22));

  std::string error;
  EXPECT_EQ(Chip::Create(WithState(temp.path()), nullptr, &error), nullptr);
  EXPECT_NE(error.find("flash.bin"), std::string::npos) << error;
  EXPECT_NE(error.find("1000 bytes"), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(temp.path() / "flash.bin").size(),
            1000u);  // not saved over on the way out

  // A memory is not loaded by halves either.
  std::vector<uint8_t> eeprom(4096, 0x00);
  std::vector<uint8_t> flash(65536, 0x00);
  uint8_t status = 0x00;
  EXPECT_FALSE(ImageStore(temp.path()).Load(eeprom, flash, &status, &error));
  EXPECT_EQ(eeprom[0], 0x00);

  const auto file = temp.path() / "eeprom.bin";
  EXPECT_EQ(Chip::Create(WithState(file), nullptr, &error), nullptr);
  EXPECT_NE(error.find("state folder"), std::string::npos) << error;
}

TEST(MemoryImage, PowerCutSavesTheMemoryAsItStood) {
  TempDir temp;
  DeviceConfig config = WithState(temp.path());
  config.faults.power_cut_after = 4;
  HidBridge bridge(config);
  bridge.SetReg(0x0080, 0x00);  // 2 transfers: write protection off
  const Bytes write = {0x0D, 0x00, 0xA0, 0x00, 0x02, 0x01, 0x00, 0x01, 0x5A};
  ASSERT_TRUE(bridge.Set(0x97, write));
  ASSERT_TRUE(bridge.Set(0x93, write));  // the 4th transfer: the power goes
  EXPECT_FALSE(bridge.device->Present());
  EXPECT_FALSE(bridge.Set(0x87, {0x08, 0x00, 0x00, 0x04}));

  // Saved at the cut, not only when the program ends.
  EXPECT_EQ(ReadFileBytes(temp.path() / "eeprom.bin")[0x100], 0x5A);
  EXPECT_EQ(bridge.device->chip().last_save_error(), "");
}

}  // namespace
}  // namespace emu
