// A bridge pulled out in the middle of a request, at every transfer of it: the library fails the
// request and everything after it, and a new initialisation finds what is still attached.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emulated_library.h"

namespace devlib_test {
namespace {

using namespace devlib;

// One public call that reaches device 0.
struct NamedCall {
  const char* name;
  std::function<HResult()> call;
};

class UnplugTest : public EmulatedLibraryTest {
 protected:
  // The boot EEPROM read of a download's validation: 16 bytes from 0x0010, low byte first.
  static HResult ReadEeprom(uint8_t* out) {
    uint8_t sub[2] = {0x10, 0x00};
    return ovVidHidCls_I2C_Read(0xA0, 2, sub, 16, out);
  }

  uint64_t Transfers() { return Chip().TransferCount(); }

  // Every public call that reaches device 0.
  std::vector<NamedCall> EveryDevice0Call() {
    return {
        {"RegRead", [this] { return ovVidHidCls_RegRead(0x0A, 1, &value_); }},
        {"RegWrite", [this] { return ovVidHidCls_RegWrite(0x80, 1, &value_); }},
        {"I2C_Read", [this] { return ovVidHidCls_I2C_Read(0xA0, 2, sub_, 8, data_); }},
        {"I2C_Write", [this] { return ovVidHidCls_I2C_Write(0xA0, 2, sub_, 8, data_); }},
        {"I2C_WriteRaw", [this] { return ovVidHidCls_I2C_WriteRaw(0xA0, 8, data_); }},
        {"I2C_ReadDirect", [this] { return ovVidHidCls_I2C_ReadDirect(0xA0, 2, sub_, 8, data_); }},
        {"HID_I2C_Read_Ex",
         [this] { return ovVidHidCls_HID_I2C_Read_Ex(0xA0, 2, sub_, 8, data_); }},
        {"HID_I2C_Write_Ex",
         [this] { return ovVidHidCls_HID_I2C_Write_Ex(0xA0, 2, sub_, 8, data_); }},
        {"SPI_CmdRead", [this] { return ovVidHidCls_SPI_CmdRead(0, 1, 4, cmd_, 8, data_); }},
        {"SPI_CmdWrite", [this] { return ovVidHidCls_SPI_CmdWrite(0, 1, 1, cmd_, 0, data_); }},
        {"Custom_CMD_Read", [this] { return ovVidHidCls_Custom_CMD_Read(0, &command_); }},
        {"Custom_CMD_Write", [this] { return ovVidHidCls_Custom_CMD_Write(0, &command_); }},
        {"HID_ParamRead", [this] { return ovVidHidCls_HID_ParamRead(1, &value_); }},
        {"HID_ParamWrite", [this] { return ovVidHidCls_HID_ParamWrite(1, &value_); }},
    };
  }

 private:
  uint8_t sub_[2] = {0x00, 0x10};
  uint8_t data_[8] = {};
  uint8_t cmd_[4] = {0x03, 0x00, 0x00, 0x00};
  uint32_t value_ = 0;
  CustomCmdBuffer command_;
};

TEST_F(UnplugTest, EveryCallFailsAfterTheUnplugAndInitFindsWhatIsLeft) {
  // The legacy device's read is the longest exchange: the extended reports refused, the
  // sub-address written alone and the bus-error register read twice.
  for (const std::string device : {"hid", "hid,legacy"}) {
    // How many transfers the opening and the read take on a device that stays.
    Attach({device});
    const uint64_t opening = Transfers();
    uint8_t out[16] = {};
    ASSERT_EQ(ReadEeprom(out), S_OK);
    const uint64_t read = Transfers() - opening;
    ASSERT_GE(read, 8u);

    for (uint64_t n = opening; n <= opening + read; ++n) {
      SCOPED_TRACE(device + ",unplug-after=" + std::to_string(n));
      Attach({device + ",unplug-after=" + std::to_string(n), "hid,gen=5,version=0xa5"});

      uint8_t data[16] = {0xEE, 0xEE};
      const bool whole = n == opening + read;  // the last transfer of the read was served
      EXPECT_EQ(ReadEeprom(data), whole ? S_OK : E_FAIL);
      if (!whole) {
        EXPECT_EQ(data[1], 0xEE) << "a failed read wrote its output";
      }
      EXPECT_FALSE(Chip(0).Present());
      for (const NamedCall& c : EveryDevice0Call())
        EXPECT_EQ(c.call(), E_FAIL) << c.name;

      // The other bridge is not disturbed, and a new initialisation finds only it.
      uint32_t version = 0;
      EXPECT_EQ(ovVidHidCls_Dev_RegRead(1, 0x0A, 1, &version), S_OK);
      EXPECT_EQ(version, 0xA5u);
      ASSERT_EQ(ovVidHidCls_Init(), 1);
      EXPECT_EQ(ovVidHidCls_GetDevCount(), 1);
      uint8_t gen = 0;
      EXPECT_EQ(ovVidHidCls_GetDevChipGen(0, &gen), 1);
      EXPECT_EQ(gen, 5);
      version = 0;
      EXPECT_EQ(ovVidHidCls_RegRead(0x0A, 1, &version), S_OK);
      EXPECT_EQ(version, 0xA5u);
      EXPECT_EQ(ovVidHidCls_Dev_RegRead(1, 0x0A, 1, &version), E_FAIL);
    }
  }
}

}  // namespace
}  // namespace devlib_test
