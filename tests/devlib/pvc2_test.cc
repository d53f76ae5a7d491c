// The generation-5 flash configuration on an emulated generation-5 bridge: where the block is
// found, what each operation changes in the flash (and what it leaves), the refusals, and the
// read-back check of a store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "devlib/base/chip.h"
#include "devlib/base/requests.h"
#include "devlib/storage/pvc2.h"
#include "pvc2_fixture.h"
#include "support/bytes.h"

namespace devlib_test {
namespace {

using devlib::DeviceConfigState;
using devlib::DevSettings;
using ::testing::Contains;
using ::testing::HasSubstr;
using testing_support::Bytes;

// Tests stage a known flash, snapshot it with FlashBytes, run an operation and ask Changes what
// differs, so an unexpected byte written anywhere in the part shows up, unless it repeats the old
// value.
class Pvc2Test : public SFlashTest {
 protected:
  // Attaches a generation-5 bridge whose flash holds a pattern, boot and the block at addr.
  void Stage(const BootConfig& boot, uint32_t config_at, const DeviceConfig& config = Config(),
             const std::string& device = kGen5, bool traced = false) {
    Attach(device, traced);
    StageFlash(flash(), boot, config_at, config);
  }
  Bytes FlashBytes() { return Bytes(flash().memory().begin(), flash().memory().end()); }
  DeviceConfig ConfigAt(uint32_t address) {
    DeviceConfig config;
    std::memcpy(&config, flash().memory().data() + address, sizeof config);
    return config;
  }
  // Every byte that differs from before, as (address, new value).
  std::vector<std::pair<size_t, uint8_t>> Changes(const Bytes& before) {
    std::vector<std::pair<size_t, uint8_t>> changes;
    const Bytes now = FlashBytes();
    for (size_t i = 0; i < now.size(); ++i) {
      if (now[i] != before[i]) changes.emplace_back(i, now[i]);
    }
    return changes;
  }
};

// The block lies 0x2000 past the code address, which is UserCodeAddr when user code is present and
// BootAddr otherwise: 0x1000 gives 0x3000, 0x4000 gives 0x6000. The sector is that address rounded
// down to 4 KiB, so 0x3400 belongs to 0x3000. ChipKind is 1 without user code and 2 with it.
TEST_F(Pvc2Test, BootConfigLocatesTheBlock) {
  const struct {
    const char* name;
    BootConfig boot;
    uint8_t kind;
    uint32_t code, config, sector;
  } cases[] = {
      {"boot code only", Boot(0x1000), 1, 0x1000, 0x3000, 0x3000},
      {"user code", Boot(0x1000, 0x4000, 0x2000), 2, 0x4000, 0x6000, 0x6000},
      {"mid-sector", Boot(0x1400), 1, 0x1400, 0x3400, 0x3000},
      // The limit itself: the block starts the sector at 0x10000, not the one at 0.
      {"at the limit", Boot(0xE000), 1, 0xE000, 0x10000, 0x10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stage(c.boot, c.config);
    DeviceConfigState state;
    ASSERT_EQ(devlib::Pvc2_LoadConfig(0, &state), 1);
    EXPECT_EQ(state.ChipKind, c.kind);
    EXPECT_EQ(state.CodeAddr, c.code);
    EXPECT_EQ(state.ConfigAddr, c.config);
    EXPECT_EQ(state.ConfigSector, c.sector);
    EXPECT_EQ(std::memcmp(&state.Config, &flash().memory()[c.config], sizeof(DeviceConfig)), 0);

    DevSettings settings{};
    ASSERT_EQ(devlib::Pvc2_GetDevSettings(0, &settings), 1);
    EXPECT_STREQ(settings.ChipName, c.kind == 1 ? "VX3100" : "VX3300");
    EXPECT_EQ(settings.ChipKind, c.kind);
    EXPECT_EQ(settings.ChipGen, 5u);
  }
}

// A code address that puts the block above 0x10000, or across the end of its sector, fails every
// operation and writes nothing.
TEST_F(Pvc2Test, MisplacedBlockFailsEveryOperation) {
  // 0xF000 + 0x2000 is 0x11000, over the limit; the user code size of 0x100 does not enter. 0x1F00
  // + 0x2000 is 0x3F00, which leaves 0x100 bytes up to 0x4000, fewer than the block needs.
  const struct {
    BootConfig boot;
    const char* trace;
  } placements[] = {
      {Boot(0x1000, 0xF000, 0x100), "Code size error Size:0x11000"},
      {Boot(0x1F00), "Config block crosses its sector Addr:0x03f00"},
  };
  for (const auto& p : placements) {
    SCOPED_TRACE(p.trace);
    Stage(p.boot, 0x3000);
    const Bytes before = FlashBytes();
    uint32_t version = 0;
    uint16_t vid = 0;
    uint16_t pid = 0;
    std::array<char16_t, devlib::kUsbStringChars> text{};
    DevSettings settings{};
    uint8_t byte = 0;
    const int results[] = {
        devlib::Pvc2_GetFwVersion(0, &version),
        devlib::Pvc2_GetUSBString(0, 1, text),
        devlib::Pvc2_SetUSBString(0, 1, u"x"),
        devlib::Pvc2_GetVidPid(0, &vid, &pid),
        devlib::Pvc2_SetVidPid(0, 1, 2),
        devlib::Pvc2_GetDevSettings(0, &settings),
        devlib::Pvc2_SetDevSettings(0, settings),
        devlib::Pvc2_ReadUserArea(0, 0, &byte, 1),
        devlib::Pvc2_WriteUserArea(0, 0, &byte, 1),
    };
    EXPECT_THAT(results, ::testing::Each(0));
    EXPECT_EQ(Changes(before).size(), 0u);
    const std::vector<std::string> lines = log.Lines();
    // One line for each of the nine operations, so each one met the placement check itself and
    // logged the reason once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), p.trace), 9);
    log.Clear();
  }
}

TEST_F(Pvc2Test, SetUsbStringChangesOnlyItsSlot) {
  Stage(Boot(0x1000), 0x3000);
  const Bytes before = FlashBytes();
  // Thirty characters fill the slot: 2 head bytes and 2 * 30 make the length of 62.
  const std::u16string thirty(30, u'\u00e9');
  ASSERT_EQ(devlib::Pvc2_SetUSBString(0, 2, thirty), 1);

  const DeviceConfig config = ConfigAt(0x3000);
  EXPECT_EQ(config.String2.bLength, 62);
  EXPECT_EQ(config.String2.bDescriptorType, 3);
  std::array<char16_t, devlib::kUsbStringChars> text{};
  ASSERT_EQ(devlib::Pvc2_GetUSBString(0, 2, text), 1);
  EXPECT_EQ(std::u16string(text.data()), thirty);
  // Only the slot at 0x3086 changed: its length and the text after its two head bytes.
  for (const auto& [address, value] : Changes(before)) {
    EXPECT_GE(address, 0x3086u);
    EXPECT_LT(address, 0x3086u + 62);
  }

  // A shorter text keeps the older text beyond it.
  ASSERT_EQ(devlib::Pvc2_SetUSBString(0, 2, std::u16string(u"ab\0cd", 5)), 1);
  const DeviceConfig shorter = ConfigAt(0x3000);
  // The text ends at the embedded NUL: two of the five characters count, so the length is 2 + 2 *
  // 2 = 6.
  EXPECT_EQ(shorter.String2.bLength, 6);
  EXPECT_EQ(shorter.String2.Text[0], 'a');
  EXPECT_EQ(shorter.String2.Text[4], 0xE9) << "older text stays";
}

TEST_F(Pvc2Test, RefusedStringsReachNoFlashOrWriteNothing) {
  Stage(Boot(0x1000), 0x3000, Config(), kGen5, true);
  const Bytes before = FlashBytes();
  EXPECT_EQ(devlib::Pvc2_SetUSBString(0, 0, std::u16string(31, u'x')), 0);
  EXPECT_TRUE(TakeTrace().empty()) << "31 characters are refused before any access";

  // For type 3 the claim is weaker than above: the flash stays unchanged, but reads beforehand are
  // not ruled out.
  EXPECT_EQ(devlib::Pvc2_SetUSBString(0, 3, u"x"), 0);
  EXPECT_THAT(log.Lines(), Contains("Pvc2_SetUSBString unknown string type\n"));
  EXPECT_EQ(Changes(before).size(), 0u);
}

TEST_F(Pvc2Test, UsbStringTypesReadTheirSlotsWithinBounds) {
  DeviceConfig config = Config();
  // Taken literally, 0xFF would mean (255 - 2) / 2 = 126 characters.
  config.String1.bLength = 0xFF;  // no more than the slot's 30 characters
  // Less than the 2 head bytes, so subtracting them without a check would go below zero.
  config.String2.bLength = 1;     // no text at all
  Stage(Boot(0x1000), 0x3000, config);
  const struct {
    uint8_t type;
    std::u16string text;
  } cases[] = {
      {0, u"Cam\u00e9ra"},
      {1, std::u16string(reinterpret_cast<const char16_t*>(config.String1.Text), 30)},
      {2, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::array<char16_t, devlib::kUsbStringChars> text;
    // The filler proves the terminator: text[c.text.size()] can be NUL only if the call wrote it.
    text.fill(u'#');
    ASSERT_EQ(devlib::Pvc2_GetUSBString(0, c.type, text), 1);
    // Compared by length, since the text of type 1 runs on past "Orvex" to the slot's end.
    EXPECT_EQ(std::u16string(text.data(), c.text.size()), c.text);
    EXPECT_EQ(text[c.text.size()], u'\0');
  }
  std::array<char16_t, devlib::kUsbStringChars> text{};
  EXPECT_EQ(devlib::Pvc2_GetUSBString(0, 3, text), 0);
}

// Reads the settings, edits a few, stores them and inspects the rebuilt block. DevSettings holds
// 8-bit strings while the block holds 16-bit ones, so U+00E9 is the byte 0xE9 there and 0x80
// becomes U+20AC, as in Windows-1252.
TEST_F(Pvc2Test, DevSettingsRoundTripKeepsReservedBytesAndCutsLongStrings) {
  Stage(Boot(0x1000, 0x4000, 0x2000), 0x6000);
  DevSettings settings{};
  ASSERT_EQ(devlib::Pvc2_GetDevSettings(0, &settings), 1);
  EXPECT_EQ(settings.Vid, 0x1209);
  EXPECT_EQ(settings.Pid, 0x3100);
  EXPECT_EQ(settings.FwVersion, 0x0312);
  EXPECT_STREQ(settings.String0, "Cam\xe9ra");
  EXPECT_STREQ(settings.String1, "Orvex");
  EXPECT_STREQ(settings.String4, "Fourth");
  EXPECT_EQ(settings.SettingByte1, 0x11);
  EXPECT_EQ(settings.SettingWord3, 0xBEEF);
  EXPECT_EQ(settings.SettingBytes[17], 0x77);
  EXPECT_EQ(settings.ExtSettings[0], 0x42);
  EXPECT_EQ(settings.ExtSettings[29], 0x43);

  settings.Pid = 0x3300;
  // Forty characters are cut to the slot's 30, hence the length 62 below; Text[58] is the low byte
  // of the last one kept, at 29 * 2.
  std::memset(settings.String4, 'z', 40);
  std::strcpy(settings.String2, "\x80uro");
  // With no NUL in the array, the conversion must stop by itself at the limit of 30 characters.
  std::memset(settings.String0, 'a', sizeof settings.String0);  // no terminator at all
  const Bytes before = FlashBytes();
  ASSERT_EQ(devlib::Pvc2_SetDevSettings(0, settings), 1);

  const DeviceConfig config = ConfigAt(0x6000);
  EXPECT_EQ(config.Signature, 0x95670000u | kMakerVid);
  EXPECT_EQ(config.Pid, 0x3300);
  EXPECT_EQ(config.String4.bLength, 62);
  EXPECT_EQ(config.String0.bLength, 62);
  EXPECT_EQ(config.String4.Text[58], 'z');
  EXPECT_EQ(config.String2.bLength, 10);
  EXPECT_EQ(config.String2.Text[0], 0xAC);  // U+20AC
  EXPECT_EQ(config.String2.Text[1], 0x20);
  // Byte 8 held the fifth character of "SN-0042" before. Here the older text goes, unlike in
  // Pvc2_SetUSBString, which keeps it.
  EXPECT_EQ(config.String2.Text[8], 0) << "the rebuilt block is cleared behind the text";
  EXPECT_THAT(config.Reserved, ::testing::Each(0xA5));
  EXPECT_EQ(config.ExtSettings[29], 0x43);
  for (const auto& [address, value] : Changes(before)) {
    EXPECT_GE(address, 0x6000u);
    EXPECT_LT(address, 0x6000u + sizeof(DeviceConfig));
  }
}

TEST_F(Pvc2Test, StoreThatReadsBackWrongFails) {
  Stage(Boot(0x1000), 0x3000, Config(), std::string(kGen5) + ",corrupt-reads");
  EXPECT_EQ(devlib::Pvc2_SetVidPid(0, 0x1234, 0x5678), 0);
  // The log line shows that the failure came from the comparison after the write and not from an
  // earlier step.
  EXPECT_THAT(log.Lines(), Contains("Write sector data != Read back verifier \n"));
}

// User-area offsets count from the code address: 0x1000 + 0x0FF0 = 0x1FF0, and 0x20 bytes from
// there cross the sector boundary at 0x2000, with 16 on each side.
TEST_F(Pvc2Test, UserAreaWriteAcrossSectorsChangesExactlyItsBytes) {
  Stage(Boot(0x1000), 0x3000);
  const Bytes before = FlashBytes();
  // Every byte becomes the inverse of what the flash holds, so each of the 32 must appear in
  // Changes; an equal byte would go unnoticed.
  Bytes data(0x20);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(~before[0x1FF0 + i]);
  ASSERT_EQ(devlib::Pvc2_WriteUserArea(0, 0x0FF0, data.data(), 0x20), 1);

  std::vector<std::pair<size_t, uint8_t>> expected;
  for (size_t i = 0; i < data.size(); ++i)
    expected.emplace_back(0x1FF0 + i, data[i]);
  EXPECT_EQ(Changes(before), expected);

  Bytes read(0x20);
  ASSERT_EQ(devlib::Pvc2_ReadUserArea(0, 0x0FF0, read.data(), 0x20), 1);
  EXPECT_EQ(read, data);
  // A range past the 24-bit flash is refused whole.
  EXPECT_EQ(devlib::Pvc2_WriteUserArea(0, 0xFFF000, data.data(), 0x20), 0);
  // 0x1000 + 0xFFF000 is 0x1000000, the first address beyond 24 bits, so the list stays that of
  // the first write.
  EXPECT_EQ(Changes(before), expected);
}

}  // namespace
}  // namespace devlib_test
