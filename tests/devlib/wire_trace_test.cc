// The library's HID requests as the wire trace shows them against the emulated chip: every report
// in order, with what the device answered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "devlib/boot/boot_queries.h"
#include "wire_cases.h"

namespace devlib_test {
namespace {

using namespace devlib;

// Report 0x87 carries 4 data bytes, 0x93 and 0x97 carry 40; the bytes after those given are 0.
std::string Padded(uint8_t id, Bytes data) {
  data.resize(id == 0x87 ? 4 : 40, 0x00);
  return Hex(data);
}
std::string Set(uint8_t id, const Bytes& data) {
  char text[16];
  std::snprintf(text, sizeof text, "0 hid set %02x", id);
  return text + Padded(id, data) + " ok";
}
std::string Refused(uint8_t id, const Bytes& data) {
  std::string line = Set(id, data);
  return line.substr(0, line.size() - 2) + "fail";
}
std::string Get(const Bytes& reply) {
  return "0 hid get 93 ->" + Padded(0x93, reply) + " ok";
}

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A 16-bit read of register 0x0000, 4 bytes; the chip id's low byte comes back first.
Lines ChipId(uint8_t id) {
  return {Set(0x87, {0x08, 0x00, 0x00, 0x04}), Get({id})};
}
// The bus-error check after a legacy I2C transfer: register 0x0005 in the form the chip asks for.
Lines BusCheck(uint8_t chip_id, uint8_t status) {
  const Bytes command =
      chip_id == 0x51 ? Bytes{0x00, 0x05, 0x01, 0x00} : Bytes{0x08, 0x05, 0x00, 0x01};
  return Join({ChipId(chip_id), {Set(0x87, command), Get({status})}});
}

// Three-way, unlike Status in wire_bytes.h: a result other than S_OK or E_FAIL must not pass as
// E_FAIL.
std::string Named(HResult result) {
  return result == S_OK ? "S_OK" : result == E_FAIL ? "E_FAIL" : "other";
}

// The EEPROM at 0x0010.. holds c0 c1 ... cf.
void EepromContent(emu::Chip& chip) {
  EepromHolds(0x10, Counting(0xC0, 16))(chip);
}

// An EEPROM read of 16 bytes from 0x0010, the word address given in wire order.
std::string ReadEeprom16() {
  uint8_t sub[2] = {0x00, 0x10};
  uint8_t out[16] = {};
  const HResult result = ovVidHidCls_Dev_I2C_Read(0, 0xA0, 2, sub, 16, out);
  return Named(result) + Hex(out);
}

std::string AskChipGen() {
  uint8_t gen = 0;
  const int result = ovVidHidCls_GetDevChipGen(0, &gen);
  return std::to_string(result) + " " + std::to_string(gen);
}

class WireTraceTest : public WireCaseTest {};

TEST_F(WireTraceTest, EachRequestIsItsExactReportSequence) {
  const Bytes flash_page = Counting(0x40, 32);
  const std::vector<WireCase> cases = {
      {.name = "register read, generation 1, 8-bit index",
       .device = "hid",
       .setup = [](emu::Chip& chip) { chip.registers().Write(0x12, 4, 0x8D7C6B5A); },
       .run =
           [] {
             uint32_t value = 0;
             const HResult result = ovVidHidCls_Dev_RegRead(0, 0x12, 1, &value);
             return Named(result) + " " + std::to_string(value);
           },
       .outcome = "S_OK 90",  // only the one byte asked for comes back
       .trace = Join({ChipId(0x51), {Set(0x87, {0x00, 0x12, 0x01, 0x00}), Get({0x5A})}})},
      {.name = "register read, generation 1, index above 0xFF",
       .device = "hid",
       .setup = [](emu::Chip& chip) { chip.registers().Write(0x123, 1, 0xA5); },
       .run =
           [] {
             uint32_t value = 0;
             const HResult result = ovVidHidCls_Dev_RegRead(0, 0x123, 1, &value);
             return Named(result) + " " + std::to_string(value);
           },
       .outcome = "S_OK 165",
       .trace = Join({ChipId(0x51), {Set(0x87, {0x08, 0x23, 0x01, 0x01}), Get({0xA5})}})},
      {.name = "register read, generation 5",
       .device = "hid,gen=5",
       .setup = [](emu::Chip& chip) { chip.registers().Write(0x12, 1, 0x5A); },
       .run =
           [] {
             uint32_t value = 0;
             const HResult result = ovVidHidCls_Dev_RegRead(0, 0x12, 1, &value);
             return Named(result) + " " + std::to_string(value);
           },
       .outcome = "S_OK 90",
       .trace = Join({ChipId(0xB7), {Set(0x87, {0x08, 0x12, 0x00, 0x01}), Get({0x5A})}})},
      {.name = "register write, generation 1",
       .device = "hid",
       .run =
           [this] {
             uint32_t value = 0x1234;
             const HResult result = ovVidHidCls_Dev_RegWrite(0, 0x12, 2, &value);
             return Named(result) + " " + std::to_string(Chip().registers().Read(0x12, 2));
           },
       .outcome = "S_OK 4660",
       .trace = {Set(0x87, {0x01, 0x00, 0x00, 0x00}), Set(0x93, {0x12, 0x02, 0x34, 0x12})}},
      {.name = "chip id, generation 1",
       .device = "hid",
       .run = AskChipGen,
       .outcome = "1 1",
       .trace = ChipId(0x51)},
      {.name = "chip id, generation 5",
       .device = "hid,gen=5",
       .run = AskChipGen,
       .outcome = "1 5",
       .trace = ChipId(0xB7)},
      {.name = "chip id, generation 6",
       .device = "hid,gen=6",
       .run = AskChipGen,
       .outcome = "1 6",
       .trace = ChipId(0xC1)},
      // Past generation 1, 0xA0 takes its flags from the address-mode table like any address:
      // 0x10, and 0x01 for the sub-address.
      {.name = "extended I2C read",
       .device = "hid,gen=5",
       .setup =
           [](emu::Chip& chip) {
             EepromContent(chip);
             ovVidHidCls_I2C_SetAddrMode(0xA0, 0x10);
           },
       .run = ReadEeprom16,
       .outcome = "S_OK c0 c1 c2 c3 c4 c5 c6 c7 c8 c9 ca cb cc cd ce cf",
       .trace = {Set(0x97, {0x0C, 0x00, 0xA0, 0x01, 0x02, 0x00, 0x10, 0x10}),
                 Get(Concat({{0x10}, Counting(0xC0, 16)}))}},  // the count, then the data
      {.name = "I2C read on a device that refuses the extended report",
       .device = "hid,gen=5,legacy",
       .setup =
           [](emu::Chip& chip) {
             EepromContent(chip);
             ovVidHidCls_I2C_SetAddrMode(0xA0, 0x10);
           },
       .run = ReadEeprom16,
       .outcome = "S_OK c0 c1 c2 c3 c4 c5 c6 c7 c8 c9 ca cb cc cd ce cf",
       .trace = Join({
           {Refused(0x97, {0x0C, 0x00, 0xA0, 0x01, 0x02, 0x00, 0x10, 0x10}),
            // The sub-address goes out alone first, the extended write tried before the legacy.
            Refused(0x97, {0x0D, 0x00, 0xA0, 0x01, 0x02, 0x00, 0x10, 0x00}),
            Set(0x87, {0x03, 0x00, 0x00, 0x00}), Set(0x93, {0xA0, 0x02, 0x01, 0x00, 0x10})},
           BusCheck(0xB7, 0x00),
           {Set(0x87, {0x02, 0xA0, 0x10, 0x01}), Get(Counting(0xC0, 16))},
           BusCheck(0xB7, 0x00),
       })},
      {.name = "legacy EEPROM read that is not acknowledged",
       .device = "hid,legacy,eeprom-stuck",
       .setup =
           [](emu::Chip& chip) {
             // A write cycle that never ends: the part acknowledges nothing from here on.
             chip.registers().Write(0x80, 1, 0x00);
             const uint8_t write[] = {0x00, 0x00, 0xAA};
             ASSERT_TRUE(chip.eeprom().Write(write, false, chip.timing().NowUs()));
           },
       .run =
           [] {
             uint8_t sub[2] = {0x10, 0x00};  // low byte first on a generation-1 chip
             uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
             const HResult result = ovVidHidCls_I2C_Read(0xA0, 2, sub, 4, out);
             return Named(result) + Hex(out);
           },
       .outcome = "E_FAIL ee ee ee ee",
       .trace = Join({
           // Register 6 bit 2 cleared before the boot EEPROM is reached.
           ChipId(0x51),
           {Set(0x87, {0x00, 0x06, 0x01, 0x00}), Get({0x00}), Set(0x87, {0x01, 0x00, 0x00, 0x00}),
            Set(0x93, {0x06, 0x01, 0x00}),
            Refused(0x97, {0x0C, 0x00, 0xA0, 0x00, 0x02, 0x00, 0x10, 0x04}),
            Refused(0x97, {0x0D, 0x00, 0xA0, 0x00, 0x02, 0x00, 0x10, 0x00}),
            Set(0x87, {0x03, 0x00, 0x00, 0x00}), Set(0x93, {0xA0, 0x02, 0x00, 0x00, 0x10})},
           BusCheck(0x51, 0x10),
       })},
      {.name = "SPI read with a command",
       .device = "hid",
       .setup =
           [flash_page](emu::Chip& chip) {
             std::copy(flash_page.begin(), flash_page.end(),
                       chip.flash().memory().begin() + 0x1000);
           },
       .run =
           [] {
             uint8_t cmd[4] = {0x03, 0x00, 0x10, 0x00};
             uint8_t out[32] = {};
             const HResult result = ovVidHidCls_Dev_SPI_CmdRead(0, 0, 1, 4, cmd, 32, out);
             return Named(result) + Hex(std::span(out).subspan(30));
           },
       .outcome = "S_OK 5e 5f",
       .trace = {Set(0x87, {0x0B, 0x00, 0x00, 0x00}),
                 Set(0x93, {0x00, 0x04, 0x00, 0x03, 0x00, 0x10, 0x00}),
                 Set(0x87, {0x0A, 0x00, 0x20, 0x01}), Get(flash_page)}},
      {.name = "custom command read",
       .device = "hid",
       .run =
           [] {
             CustomCmdBuffer buffer;
             buffer.Code = 0xEE;
             buffer.Operands[0] = 0x00;
             buffer.Operands[1] = 0x05;
             buffer.Operands[2] = 0x01;
             const HResult result = ovVidHidCls_Custom_CMD_Read(0, &buffer);
             // The reply replaces the operands; the code stays.
             return Named(result) + Hex(std::span(&buffer.Code, 4));
           },
       .outcome = "S_OK ee 00 00 00",
       .trace = {Set(0x97, {0x1D, 0x00, 0x05, 0x01}), Get({})}},
  };

  Check(cases);
}

}  // namespace
}  // namespace devlib_test
