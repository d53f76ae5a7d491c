// The boot-memory queries against one emulated generation-1 bridge: the flash entry points, the
// I2C address-mode table, the USB string write and the derived device properties.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "devlib/base/library_state.h"
#include "devlib/boot/boot_queries.h"
#include "devlib/ovvidhidcls.h"
#include "devlib/storage/sflash.h"
#include "devlib/transport/hiddev.h"
#include "emu/emulated_device.h"
#include "platform/emulated/emulation_session.h"

namespace devlib_test {
namespace {

using namespace devlib;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr uint8_t kPage = 0x10;  // the EEPROM's configuration page
constexpr uint32_t kBase = kPage * 256 + 0x54;

class BootQueriesTest : public ::testing::Test {
 protected:
  BootQueriesTest() { ResetLibraryStateForTest(); }
  ~BootQueriesTest() override { Detach(); }

  // The bridge, in place of any attached before, with an EEPROM boot header that names kPage,
  // opened as device 0 on a library in its start state.
  void Attach(const std::string& device) {
    Detach();
    std::string error;
    const std::string devices[] = {device};
    session_ = port::EmulationSession::Start(devices, &error);
    ASSERT_NE(session_, nullptr) << error;
    Put(eeprom(), 0, {0x26, kPage, 0x01, 0x00});
    ASSERT_EQ(ovVidHidCls_Init(), 1);
  }

  static void Put(std::span<uint8_t> memory, uint32_t at, std::initializer_list<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), memory.begin() + at);
  }

  void Detach() {
    ovVidHidCls_UnInit();
    hiddev_CloseAll(&g_hid_handle_set);
    ResetLibraryStateForTest();
    if (session_) session_->Finish(nullptr);
    session_.reset();
  }

  emu::Chip& chip() { return session_->devices()[0]->chip(); }
  std::span<uint8_t> eeprom() { return chip().eeprom().memory(); }
  std::span<uint8_t> flash() { return chip().flash().memory(); }
  uint64_t Transfers() { return session_->devices()[0]->TransferCount(); }
  bool WriteProtected() { return (chip().registers().ReadByte(0x80) & 0x80) != 0; }

 private:
  std::unique_ptr<port::EmulationSession> session_;
};

TEST_F(BootQueriesTest, ReadHeadReadsAtMost256Bytes) {
  Attach("hid,boot=flash");
  std::iota(flash().begin(), flash().begin() + 0x200, uint8_t{0});
  std::array<uint8_t, 257> out{};

  const uint64_t before = Transfers();
  EXPECT_EQ(ovVidHidCls_SPI_Flash_ReadHead(0x10, 257, out.data()), E_FAIL);
  EXPECT_EQ(Transfers(), before);

  ASSERT_EQ(ovVidHidCls_SPI_Flash_ReadHead(0x10, 256, out.data()), S_OK);
  EXPECT_THAT(std::span(out).first(256), ElementsAreArray(flash().subspan(0x10, 256)));
}

TEST_F(BootQueriesTest, WriteConfigFillsTheTailOfTheActiveBlock) {
  struct Case {
    const char* name;
    const char* device;
    uint8_t selector;  // flash header byte 1
    uint8_t offset;
    uint16_t length;
    HResult status;
    uint32_t block;  // where the bytes land
  };
  const Case cases[] = {
      {"offset and length short of 256", "hid,boot=flash", 0x50, 16, 200, E_FAIL, 0},
      {"program into Page_0's block", "hid,boot=flash", 0x50, 16, 240, S_OK, 0x1000},
      {"erasing write into Page_1's block", "hid,boot=flash", 0x58, 0, 256, S_OK, 0x2000},
      // 32-byte program pages: one 240-byte program would wrap inside its page.
      {"program on a part with small pages", "hid,boot=flash,flash=c22210", 0x70, 16, 240, S_OK,
       0x2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Attach(c.device);
    Put(flash(), 0, {0x26, c.selector, 0x01, 0x00});
    // Marks around the blocks that a write must keep.
    for (const uint32_t at : {0x1000u, 0x100Fu, 0x1100u, 0x2000u, 0x200Fu, 0x2100u})
      flash()[at] = 0x5A;
    ASSERT_EQ(sflash_SetProtection(0, 0), 1);
    const std::vector<uint8_t> before(flash().begin(), flash().begin() + 0x3000);
    std::vector<uint8_t> data(c.length);
    std::iota(data.begin(), data.end(), uint8_t{1});

    const uint64_t transfers = Transfers();
    EXPECT_EQ(ovVidHidCls_SPI_Flash_WriteConfig(c.offset, c.length, data.data()), c.status);
    std::vector<uint8_t> expected = before;
    if (c.status == S_OK) {
      std::copy(data.begin(), data.end(), expected.begin() + c.block + c.offset);
    } else {
      EXPECT_EQ(Transfers(), transfers);
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), flash().begin()));
  }
}

TEST_F(BootQueriesTest, WriteConfigReportsAFailedProgram) {
  Attach("hid,boot=flash");
  Put(flash(), 0, {0x26, 0x50, 0x01, 0x00});
  ASSERT_EQ(sflash_SetProtection(0, 0), 1);
  chip().flash().SetStuck(true);
  const std::vector<uint8_t> data(240, 0x00);
  EXPECT_EQ(ovVidHidCls_SPI_Flash_WriteConfig(16, 240, data.data()), E_FAIL);
}

TEST_F(BootQueriesTest, AddressModesComeFromTheBootMemory) {
  // Two listed devices; everything else unknown. 0xA1 is the EEPROM's read address, so it
  // answers a probe; nothing answers at 0x50.
  const std::initializer_list<uint8_t> table = {0x30, 0x34, 0, 0, 0x04, 0x20, 0, 0};
  struct Case {
    const char* device;
    uint8_t dev;
    HResult status;
    uint32_t mode;
  };
  const Case cases[] = {
      {"hid", 0x34, S_OK, 0x20},
      {"hid", 0x30, S_OK, 0x04},
      {"hid", 0xA1, S_OK, 1},
      {"hid", 0x50, E_FAIL, 0},
      {"hid,boot=flash", 0x34, S_OK, 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " dev " + std::to_string(c.dev));
    Attach(c.device);
    Put(eeprom(), kPage * 256 + 0x6C, table);
    Put(flash(), 0, {0x26, 0x58, 0x01, 0x00});
    Put(flash(), 0x2000 + 0x18, table);

    uint32_t mode = 0xEE;
    EXPECT_EQ(ovVidHidCls_I2C_GetAddrMode(c.dev, &mode), c.status);
    EXPECT_EQ(mode, c.status == S_OK ? c.mode : 0xEE);
    // The probed device takes slot 0; otherwise the table is the stored one.
    const I2cAddrMode first = g_library.i2c_addr_modes[0];
    EXPECT_EQ(first.address, c.dev == 0xA1 ? 0xA1 : 0x30);
    EXPECT_EQ(g_library.i2c_addr_modes[1].mode, 0x20);
  }
}

TEST_F(BootQueriesTest, TheEepromAlwaysHasModeOneWithoutAsking) {
  Attach("hid");
  const uint64_t before = Transfers();
  uint32_t mode = 0;
  EXPECT_EQ(ovVidHidCls_I2C_GetAddrMode(0xA0, &mode), S_OK);
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(Transfers(), before);

  ovVidHidCls_I2C_SetAddrMode(0x50, 0x04);
  EXPECT_EQ(g_library.i2c_addr_modes[0].address, 0x50);
  EXPECT_EQ(g_library.i2c_addr_modes[0].mode, 0x04);
}

TEST_F(BootQueriesTest, UsbStringsWrittenReadBack) {
  Attach("hid");
  Put(eeprom(), kBase + 0x12, {0x39});  // type 0 in slot 2, type 1 in slot 1, type 2 in slot 3
  const std::u16string texts[] = {u"Kamera \u00e9", u"Orvex", u"SN-\U0001F600-14ch"};
  for (int type = 0; type < 3; ++type)
    ASSERT_EQ(ovVidHidCls_SetUsbString(type, texts[type]), S_OK) << type;

  for (int type = 0; type < 3; ++type) {
    std::array<char16_t, kUsbStringChars> out{};
    ASSERT_EQ(ovVidHidCls_GetUsbString(type, out), S_OK);
    EXPECT_EQ(std::u16string(out.data()), texts[type]);
  }
  // Type 1's descriptor in its place: length, type 3, UTF-16LE.
  EXPECT_THAT(eeprom().subspan(kBase + 0x6A, 6), ElementsAre(12, 3, 'O', 0, 'r', 0));
  EXPECT_THAT(eeprom().subspan(kBase + 12, 2), ElementsAre(0x6A, 12));
  EXPECT_TRUE(WriteProtected());
}

TEST_F(BootQueriesTest, UsbStringWritesRefusedBeforeAnyTraffic) {
  struct Case {
    const char* name;
    int type;
    std::u16string text;
  };
  const Case cases[] = {
      {"15 characters", 0, u"ABCDEFGHIJKLMNO"},
      {"type 3", 3, u"A"},
      {"type -1", -1, u"A"},
  };
  Attach("hid");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = Transfers();
    EXPECT_EQ(ovVidHidCls_SetUsbString(c.type, c.text), E_FAIL);
    EXPECT_EQ(Transfers(), before);
  }
}

TEST_F(BootQueriesTest, UsbStringWriteRestoresWriteProtection) {
  // A flash-booting chip is refused before the protection is touched; an EEPROM that never ends
  // its first write cycle (the presence byte, written back as it was) fails the write midway.
  for (const char* device : {"hid,boot=flash", "hid,eeprom-stuck"}) {
    SCOPED_TRACE(device);
    Attach(device);
    Put(eeprom(), kBase + 0x12, {0x39});
    const std::vector<uint8_t> before(eeprom().begin(), eeprom().end());
    EXPECT_EQ(ovVidHidCls_SetUsbString(1, u"Orvex"), E_FAIL);
    EXPECT_TRUE(WriteProtected());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), eeprom().begin()));
  }
}

TEST_F(BootQueriesTest, DeviceProperties) {
  struct Case {
    const char* device;
    uint8_t reg0c;
    int id;
    uint32_t value;
  };
  const Case cases[] = {
      {"hid,version=0x32", 0x00, kDevPropertyChipVersion, 0x32},
      {"hid,version=0x32", 0x00, kDevPropertyFeatures, 0x17},
      {"hid,version=0x32", 0x01, kDevPropertyFeatures, 0x16},
      {"hid,version=0x30", 0x00, kDevPropertyFeatures, 0x63},
      {"hid,version=0x90", 0x01, kDevPropertyFeatures, 0x6A},
      {"hid,version=0x90", 0x00, 0x1234, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " id " + std::to_string(c.id));
    Attach(c.device);
    uint32_t reg0c = c.reg0c;
    ASSERT_EQ(ovVidHidCls_RegWrite(0x0C, 1, &reg0c), S_OK);
    uint32_t value = 0xEEEE;
    EXPECT_EQ(ovVidHidCls_GetDevProperty(c.id, &value), S_OK);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
}  // namespace devlib_test
