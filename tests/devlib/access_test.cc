#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "bridge_model.h"
#include "devlib/base/library_mutex.h"
#include "devlib/core/discovery.h"
#include "hid_fixture.h"
#include "support/devlib/named_library_mutex.h"

namespace devlib_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing_support::Bytes;

using namespace devlib;

constexpr uint8_t kGen1ChipId = 0x10;
constexpr uint8_t kGen5ChipId = 0xB7;

class AccessTest : public HidLibraryTest {
 protected:
  // Initialises the library over `bridges` modelled bridges of one chip id.
  void Start(uint8_t chip_id, int bridges = 1) {
    hid.AddBridges(bridges);
    model = std::make_unique<BridgeModel>(hid, chip_id);
    for (size_t i = 0; i < model->eeprom.size(); ++i)
      model->eeprom[i] = static_cast<uint8_t>(i ^ (i >> 8));
    model->registers[6] = 0xFF;
    ASSERT_EQ(ovVidHidCls_Init(), 1);
    hid.ClearTransfers();
  }

  bool Sent(uint8_t report_id) const {
    for (const auto& transfer : hid.Transfers()) {
      if (!transfer.sent.empty() && transfer.sent[0] == report_id) return true;
    }
    return false;
  }

  std::unique_ptr<BridgeModel> model;
};

TEST_F(AccessTest, BootEepromWordAddressRules) {
  enum class Call { kRead, kReadDirect, kReadEx, kWrite };
  struct Case {
    const char* name;
    uint8_t chip_id;
    Call call;
    Bytes sub;
    Bytes sub_after;       // the caller's buffer afterwards
    uint16_t address;      // the EEPROM address reached
    bool register6_ready;  // bit 2 of register 6 cleared first
  };
  const Case cases[] = {
      {"read, generation 1", kGen1ChipId, Call::kRead, {0x34, 0x12}, {0x12, 0x34}, 0x1234, true},
      {"read, generation 5", kGen5ChipId, Call::kRead, {0x34, 0x12}, {0x34, 0x12}, 0x3412, false},
      {"write, generation 1", kGen1ChipId, Call::kWrite, {0x34, 0x12}, {0x12, 0x34}, 0x1234, true},
      {"direct read, generation 1",
       kGen1ChipId,
       Call::kReadDirect,
       {0x12, 0x34},
       {0x12, 0x34},
       0x1234,
       true},
      {"direct read, generation 5",
       kGen5ChipId,
       Call::kReadDirect,
       {0x12, 0x34},
       {0x12, 0x34},
       0x1234,
       true},
      {"extended read, generation 5",
       kGen5ChipId,
       Call::kReadEx,
       {0x34, 0x12},
       {0x12, 0x34},
       0x1234,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::FakeHidBackend backend;  // a fresh device for each case
    BridgeModel chip(backend, c.chip_id);
    for (size_t i = 0; i < chip.eeprom.size(); ++i)
      chip.eeprom[i] = static_cast<uint8_t>(i ^ (i >> 8));
    chip.registers[6] = 0xFF;
    backend.AddBridges(1);
    ASSERT_EQ(ovVidHidCls_Init(), 1);

    Bytes sub = c.sub;
    std::array<uint8_t, 4> data = {0xA1, 0xB2, 0xC3, 0xD4};
    HResult result = E_FAIL;
    switch (c.call) {
      case Call::kRead:
        result = ovVidHidCls_I2C_Read(0xA0, 2, sub.data(), 4, data.data());
        break;
      case Call::kReadDirect:
        result = ovVidHidCls_I2C_ReadDirect(0xA0, 2, sub.data(), 4, data.data());
        break;
      case Call::kReadEx:
        result = ovVidHidCls_HID_I2C_Read_Ex(0xA0, 2, sub.data(), 4, data.data());
        break;
      case Call::kWrite:
        result = ovVidHidCls_I2C_Write(0xA0, 2, sub.data(), 4, data.data());
        break;
    }
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(sub, c.sub_after);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), chip.eeprom.begin() + c.address));
    EXPECT_EQ(chip.registers[6], c.register6_ready ? 0xFB : 0xFF);
    ovVidHidCls_UnInit();
  }
}

TEST_F(AccessTest, RawWriteLeavesTheAddressToTheData) {
  Start(kGen5ChipId);
  uint8_t data[] = {0x01, 0x20, 0x5A, 0x6B};
  EXPECT_EQ(ovVidHidCls_I2C_WriteRaw(0xA0, 4, data), S_OK);
  EXPECT_EQ(model->eeprom[0x0120], 0x5A);
  EXPECT_EQ(model->eeprom[0x0121], 0x6B);
  EXPECT_EQ(model->registers[6], 0xFB);  // prepared on every generation
  EXPECT_THAT(data, ElementsAre(0x01, 0x20, 0x5A, 0x6B));
}

TEST_F(AccessTest, AddressModesSetTheBusModeOnGeneration1) {
  struct Case {
    uint8_t chip_id;
    uint8_t mode;
    uint8_t register6;  // afterwards, from 0xFF
    uint8_t bit4_flag;  // byte 3 of the extended I2C report
  };
  const Case cases[] = {
      {kGen1ChipId, 0x04, 0xFE, 0}, {kGen1ChipId, 0x20, 0xFD, 0}, {kGen1ChipId, 0x24, 0xFE, 0},
      {kGen1ChipId, 0x00, 0xFF, 0}, {kGen5ChipId, 0x04, 0xFF, 0}, {kGen1ChipId, 0x10, 0xFF, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "chip " << int{c.chip_id} << " mode " << int{c.mode});
    testing_support::FakeHidBackend backend;
    BridgeModel chip(backend, c.chip_id);
    chip.registers[6] = 0xFF;
    backend.AddBridges(1);
    ASSERT_EQ(ovVidHidCls_Init(), 1);
    g_library.i2c_addr_modes = {{{0x30, 0x04}, {0x50, c.mode}, {0x50, 0x04}}};
    backend.ClearTransfers();

    uint8_t sub = 0x00;
    uint8_t out = 0;
    EXPECT_EQ(ovVidHidCls_I2C_Read(0x50, 1, &sub, 1, &out), S_OK);
    EXPECT_EQ(chip.registers[6], c.register6);
    const auto transfers = backend.Transfers();
    const auto i2c = std::find_if(transfers.begin(), transfers.end(),
                                  [](const auto& t) { return t.sent[0] == 0x97; });
    ASSERT_NE(i2c, transfers.end());
    EXPECT_EQ(i2c->sent[4], c.bit4_flag);
    EXPECT_EQ(i2c->sent[5], 1);  // one sub-address byte: Flags bit 0 was set
    ovVidHidCls_UnInit();
  }
}

TEST_F(AccessTest, AFailedBusModeStepFailsTheTransferUnsent) {
  Start(kGen1ChipId);
  g_library.i2c_addr_modes[0] = {0x50, 0x04};
  hid.FailTransfer(4);  // the reply to the register 6 read
  uint8_t out = 0x77;
  EXPECT_EQ(ovVidHidCls_I2C_Read(0x50, 0, nullptr, 1, &out), E_FAIL);
  EXPECT_EQ(out, 0x77);
  EXPECT_FALSE(Sent(0x97));
}

TEST_F(AccessTest, EmptySlotsAndBadArgumentsFailWithoutTraffic) {
  Start(kGen1ChipId);
  uint32_t value = 0xCAFE;
  uint8_t bytes[65] = {};
  CustomCmdBuffer command;
  EXPECT_EQ(ovVidHidCls_Dev_RegRead(1, 0x05, 1, &value), E_FAIL);
  EXPECT_EQ(ovVidHidCls_Dev_RegRead(-1, 0x05, 1, &value), E_FAIL);
  EXPECT_EQ(ovVidHidCls_Dev_RegRead(24, 0x05, 1, &value), E_FAIL);
  EXPECT_EQ(ovVidHidCls_RegRead(0x05, 1, nullptr), E_FAIL);
  EXPECT_EQ(ovVidHidCls_Dev_I2C_Read(0, 0xA0, 65, bytes, 1, bytes), E_FAIL);
  EXPECT_EQ(ovVidHidCls_Dev_I2C_Write(0, 0xA0, 2, nullptr, 1, bytes), E_FAIL);
  EXPECT_EQ(ovVidHidCls_SPI_CmdWrite(0, 1, 1, bytes, 65, bytes), E_FAIL);
  EXPECT_EQ(ovVidHidCls_Custom_CMD_Read(3, &command), E_FAIL);
  EXPECT_EQ(value, 0xCAFEu);
  EXPECT_THAT(hid.Transfers(), IsEmpty());

  ovVidHidCls_UnInit();
  EXPECT_EQ(ovVidHidCls_RegRead(0x05, 1, &value), E_FAIL);
  EXPECT_EQ(ovVidHidCls_HID_ParamRead(1, &value), E_FAIL);
  EXPECT_THAT(hid.Transfers(), IsEmpty());
}

TEST_F(AccessTest, RegistersAndCommandsRoundTrip) {
  Start(kGen1ChipId);
  uint32_t value = 0xA5;
  EXPECT_EQ(ovVidHidCls_RegWrite(0x0080, 1, &value), S_OK);
  value = 0;
  EXPECT_EQ(ovVidHidCls_RegRead(0x0080, 1, &value), S_OK);
  EXPECT_EQ(value & 0xFF, 0xA5u);

  uint8_t cmd[] = {0x9F};
  uint8_t id[3] = {};
  EXPECT_EQ(ovVidHidCls_SPI_CmdRead(0, 1, 1, cmd, 3, id), S_OK);
  EXPECT_THAT(hid.TransferTexts(), Contains(HasSubstr("set 87 0A 00 03 01")));
}

TEST_F(AccessTest, OnlyIndexedRegisterI2cAndCustomCallsMoveTheCurrentDevice) {
  Start(kGen1ChipId, 2);
  uint32_t value = 0;
  uint8_t bytes[4] = {};
  CustomCmdBuffer command;
  const std::pair<const char*, std::function<HResult()>> steps[] = {
      {"register read on 1", [&] { return ovVidHidCls_Dev_RegRead(1, 0x05, 1, &value); }},
      {"SPI read on 0", [&] { return ovVidHidCls_Dev_SPI_CmdRead(0, 0, 1, 1, bytes, 1, bytes); }},
      {"SPI write on 0", [&] { return ovVidHidCls_Dev_SPI_CmdWrite(0, 0, 1, 1, bytes, 0, bytes); }},
      {"direct read", [&] { return ovVidHidCls_I2C_ReadDirect(0x50, 0, nullptr, 1, bytes); }},
      {"parameter read", [&] { return ovVidHidCls_HID_ParamRead(2, &value); }},
      {"custom write on 0", [&] { return ovVidHidCls_Custom_CMD_Write(0, &command); }},
      {"I2C write on 1", [&] { return ovVidHidCls_Dev_I2C_Write(1, 0x50, 0, nullptr, 1, bytes); }},
  };
  const int current_after[] = {1, 1, 1, 1, 1, 0, 1};
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i].first);
    EXPECT_EQ(steps[i].second(), S_OK);
    EXPECT_EQ(CurrentDeviceIndex(), current_after[i]);
  }
}

TEST_F(AccessTest, KindsWithoutATransportFailUnsent) {
  Start(kGen1ChipId);
  uint32_t value = 0;
  uint8_t bytes[4] = {};
  CustomCmdBuffer command;
  // Every kind from 1 to 4 has its transport; a kind outside them has none.
  g_library.device_kind = static_cast<DeviceKind>(7);
  EXPECT_EQ(ovVidHidCls_RegRead(0x05, 1, &value), E_FAIL);
  EXPECT_EQ(ovVidHidCls_RegWrite(0x05, 1, &value), E_FAIL);
  EXPECT_EQ(ovVidHidCls_I2C_Read(0xA0, 0, nullptr, 1, bytes), E_FAIL);
  EXPECT_EQ(ovVidHidCls_I2C_WriteRaw(0x50, 1, bytes), E_FAIL);
  EXPECT_EQ(ovVidHidCls_HID_I2C_Write_Ex(0xA0, 2, bytes, 1, bytes), E_FAIL);
  EXPECT_EQ(ovVidHidCls_SPI_CmdRead(0, 1, 1, bytes, 1, bytes), E_FAIL);
  EXPECT_EQ(ovVidHidCls_Custom_CMD_Read(0, &command), E_FAIL);
  EXPECT_EQ(ovVidHidCls_HID_ParamWrite(1, &value), E_FAIL);
  g_library.device_kind = DeviceKind::HidClass;
  EXPECT_THAT(hid.Transfers(), IsEmpty());
}

// Another program holding the device's lock (named from its path) holds the calls off; one holding
// only the machine-wide mutex does not.
TEST_F(AccessTest, AHeldDeviceLockFailsCallsBeforeAnythingIsSent) {
  const testing_support::ScopedNamedLibraryMutex named;
  Start(kGen1ChipId);
  CustomCmdBuffer command;
  command.Operands[0] = 0x42;
  uint8_t bytes[2] = {0x11, 0x22};
  uint8_t gen = 0;
  {
    // Another program busy on the table or on another device does not hold this one up.
    testing_support::OtherLibraryMutexHolder library;
    testing_support::OtherLibraryMutexHolder another(DeviceMutexName(u"/dev/hidraw9"));
    ASSERT_TRUE(library.held() && another.held());
    EXPECT_EQ(ovVidHidCls_GetDevChipGen(0, &gen), 1);
    EXPECT_EQ(gen, 1);
  }
  hid.ClearTransfers();
  {
    testing_support::OtherLibraryMutexHolder other(DeviceMutexName(DevicePathOf(0)));
    ASSERT_TRUE(other.held());
    EXPECT_EQ(ovVidHidCls_Custom_CMD_Read(0, &command), E_FAIL);
    EXPECT_EQ(ovVidHidCls_SPI_CmdRead(0, 1, 1, bytes, 1, bytes), E_FAIL);
    EXPECT_EQ(ovVidHidCls_GetDevChipGen(0, &gen), 0);
  }

  EXPECT_EQ(command.Operands[0], 0x42);
  EXPECT_EQ(bytes[1], 0x22);
  EXPECT_EQ(gen, 1);
  EXPECT_THAT(hid.Transfers(), IsEmpty());
  EXPECT_THAT(log.Lines(), Contains("[ovVidHidCls_GetDevChipGen] mutex time-out "));
}

// Every program names a device's lock alike from its path, as the system compares paths (case
// folded), and no two paths share one.
TEST(DeviceMutexNameTest, FollowsThePathAlone) {
  EXPECT_EQ(DeviceMutexName(u"\\\\?\\HID#VID_1209&PID_0001#7&1A"),
            DeviceMutexName(u"\\\\?\\hid#vid_1209&pid_0001#7&1a"));
  EXPECT_NE(DeviceMutexName(u"/dev/hidraw1"), DeviceMutexName(u"/dev/hidraw2"));
  EXPECT_NE(DeviceMutexName(u"/dev/hidraw1"), DeviceMutexName(u"/dev/hidraw10"));
  EXPECT_EQ(DeviceMutexName(u"/dev/hidraw1").rfind(kLibraryMutexName, 0), 0u);
}

TEST_F(AccessTest, ADeviceThatVanishesMidRequestFailsEveryCall) {
  Start(kGen1ChipId);
  hid.RemoveDeviceAfter("bridge-0", 3);  // inside the register 6 step of the EEPROM read
  uint8_t sub[2] = {0x00, 0x10};
  uint8_t data[8] = {};
  EXPECT_EQ(ovVidHidCls_I2C_Read(0xA0, 2, sub, 8, data), E_FAIL);

  uint32_t value = 0;
  CustomCmdBuffer command;
  uint8_t gen = 0;
  EXPECT_EQ(ovVidHidCls_RegRead(0x05, 1, &value), E_FAIL);
  EXPECT_EQ(ovVidHidCls_RegWrite(0x05, 1, &value), E_FAIL);
  EXPECT_EQ(ovVidHidCls_I2C_Write(0xA0, 2, sub, 8, data), E_FAIL);
  EXPECT_EQ(ovVidHidCls_HID_I2C_Read_Ex(0x50, 0, nullptr, 8, data), E_FAIL);
  EXPECT_EQ(ovVidHidCls_SPI_CmdWrite(0, 1, 1, sub, 1, data), E_FAIL);
  EXPECT_EQ(ovVidHidCls_Custom_CMD_Write(0, &command), E_FAIL);
  EXPECT_EQ(ovVidHidCls_HID_ParamRead(1, &value), E_FAIL);
  EXPECT_EQ(ovVidHidCls_GetDevChipGen(0, &gen), 0);
  EXPECT_EQ(gen, 0);
  const auto transfers = hid.Transfers();
  ASSERT_GT(transfers.size(), 3u);
  for (size_t i = 3; i < transfers.size(); ++i)
    EXPECT_FALSE(transfers[i].ok) << transfers[i].Text();
  ovVidHidCls_UnInit();
  EXPECT_EQ(hid.LiveHandles(), 0);
}

}  // namespace
}  // namespace devlib_test
