// The vendor-video and BDA property-set requests as the wire trace shows them against the
// emulated bridges: every exchange in order, the buffer from offset 24 as sent and, for a get,
// as returned.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "devlib/transport/bdaks.h"
#include "devlib/transport/vendks.h"
#include "wire_cases.h"

namespace devlib_test {
namespace {

using namespace devlib;

// Low byte first, by shifting and cutting to a byte: 0x3402 becomes 02 34 00 00, whatever the
// host's own order.
Bytes Le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// The register pair's two words.
Bytes Words(uint32_t a, uint32_t b = 0) {
  return Concat({Le32(a), Le32(b)});
}

// The block: target, count sent, count to read, 68-byte payload.
Bytes Block(uint32_t target, uint32_t sent, uint32_t read, Bytes payload = {}) {
  // Pads a short payload with zeros and would cut a long one, so a block comes out at 12 + 68 = 80
  // bytes. Unused payload bytes are thus expected as zeros on the wire.
  payload.resize(68, 0x00);
  return Concat({Le32(target), Le32(sent), Le32(read), payload});
}

// Builds the part that set and get lines share, up to the sent bytes; the callers append the
// returned bytes and the outcome. A head such as "0 ks 85548efb set 1005" is 22 characters, within
// the 40 of the buffer.
std::string Line(const char* set, const char* op, uint16_t id, const Bytes& sent) {
  char head[40];
  std::snprintf(head, sizeof head, "0 ks %s %s %04x", set, op, id);
  return head + Hex(sent);
}

// Sets succeed by default; a case that expects a refusal passes its outcome text, as the
// unacknowledged I2C read does with hr=0x8007001f.
std::string VendorSet(uint16_t id, const Bytes& sent, const char* outcome = "ok") {
  return Line("85548efb", "set", id, sent) + " " + outcome;
}
std::string VendorGet(uint16_t id, const Bytes& sent, const Bytes& returned) {
  return Line("85548efb", "get", id, sent) + " ->" + Hex(returned) + " ok";
}
std::string BdaSet(uint16_t id, const Bytes& sent) {
  return Line("846a4c4e", "set", id, sent) + " ok";
}
std::string BdaGet(uint16_t id, const Bytes& sent, const Bytes& returned) {
  return Line("846a4c4e", "get", id, sent) + " ->" + Hex(returned) + " ok";
}
// The chip-version read that opens every BDA register operation.
std::string BdaVersion(uint8_t version) {
  // Target 0xFF with one byte sent (0x0A) and one to read; the reply puts the version over that
  // payload byte and leaves the three header words as they were.
  return BdaGet(0x1036, Block(0xFF, 1, 1, {0x0A}), Block(0xFF, 1, 1, {version}));
}

// Writes each value 4 bytes wide, so a narrower read sees its low bytes: 0x332211 read at width 1
// gives 0x11.
ChipStep Registers(std::vector<std::pair<uint16_t, uint32_t>> values) {
  // The lambda keeps its own copy of the list because the case table is built first and the step
  // runs later.
  return [values](emu::Chip& chip) {
    for (const auto& [index, value] : values)
      chip.registers().Write(index, 4, value);
  };
}

// Looks into the emulated chip directly instead of reading through the transport, so a write is
// judged without relying on the read path.
ChipStep RegisterHolds(uint16_t index, uint32_t value) {
  return [index, value](emu::Chip& chip) { EXPECT_EQ(chip.registers().Read(index, 4), value); };
}

// GPIO bit 7 low: the EEPROM's write protection released.
void WriteEnabled(emu::Chip& chip) {
  chip.registers().Write(0x80, 1, 0x00);
}

ChipStep EepromHas(size_t at, Bytes bytes) {
  return [at, bytes](emu::Chip& chip) {
    const auto memory = chip.eeprom().memory();
    EXPECT_EQ(Bytes(memory.begin() + at, memory.begin() + at + bytes.size()), bytes);
  };
}

// The transport operations on device 0's handle; the outcome is 1 or 0 and what came back.
std::string RegRead(int (*op)(void*, RegRequest*), uint16_t index, uint8_t len) {
  RegRequest request;
  request.Index = index;
  request.Len = len;
  const int ok = op(g_library.devices[0].Handle, &request);
  char text[24];
  std::snprintf(text, sizeof text, "%d 0x%x", ok, static_cast<unsigned>(request.Value));
  return text;
}

std::string RegWrite(int (*op)(void*, RegRequest*), uint16_t index, uint8_t len, uint32_t value) {
  RegRequest request;
  request.Index = index;
  request.Len = len;
  request.Value = value;
  return std::to_string(op(g_library.devices[0].Handle, &request));
}

std::string I2c(int (*op)(void*, I2cRequest*), uint8_t dev, const Bytes& sub, const Bytes& data,
                uint8_t read = 0) {
  I2cRequest request;
  request.DevAddr = dev;
  request.SubAddrLen = static_cast<uint8_t>(sub.size());
  std::copy(sub.begin(), sub.end(), request.SubAddr);
  // A non-zero read makes this a read: the length is the count wanted and data stays empty. With
  // read at 0 it is the number of bytes to write.
  request.DataLen = read != 0 ? read : static_cast<uint8_t>(data.size());
  std::copy(data.begin(), data.end(), request.Data);
  const int ok = op(g_library.devices[0].Handle, &request);
  // A read appends the data even when it failed, so the unacknowledged case expects 0 and four
  // zero bytes from the fresh record.
  return std::to_string(ok) + (read != 0 ? Hex(std::span(request.Data, read)) : "");
}

std::string Spi(int (*op)(void*, SpiCmdRequest*), uint8_t end, const Bytes& cmd, uint8_t read) {
  SpiCmdRequest request;
  request.EndFlag = end;
  request.CmdLen = static_cast<uint8_t>(cmd.size());
  std::copy(cmd.begin(), cmd.end(), request.Cmd);
  request.DataLen = read;
  const int ok = op(g_library.devices[0].Handle, &request);
  return std::to_string(ok) + Hex(std::span(request.Data, read));
}

class KsWireTest : public WireCaseTest {};

// Registers go through 0x1005, which selects, and 0x1006, which carries the value; the select word
// is the index's low byte, then the width, so 0x34 and 2 make 0x3402. For I2C and SPI a read
// request has one id (0x1029, 0x102B), and the next id returns the data on a get or performs the
// write on a set. The last case combines 8 + 61 = 69 bytes, one too many for the payload.
TEST_F(KsWireTest, VendorVideoExchanges) {
  const Bytes data32 = Counting(0xC0, 32);
  Check({
      {.name = "register read, Len 2: word 0x3402, then the data get",
       .device = "vendor",
       .setup = Registers({{0x0034, 0xBEEF}}),
       .run = [] { return RegRead(vendks_RegRead, 0x0034, 2); },
       .outcome = "1 0xbeef",
       .trace = {VendorSet(0x1005, Words(0x3402)), VendorGet(0x1006, Words(0), Words(0xBEEF))}},
      {.name = "register read of 0x1234: the high byte of the index is not sent",
       .device = "vendor",
       .setup = Registers({{0x0034, 0x5A}, {0x1234, 0x77}}),
       .run = [] { return RegRead(vendks_RegRead, 0x1234, 1); },
       .outcome = "1 0x5a",
       .trace = {VendorSet(0x1005, Words(0x3401)), VendorGet(0x1006, Words(0), Words(0x5A))}},
      {.name = "register read, Len 3: width code 1",
       .device = "vendor",
       .setup = Registers({{0x0034, 0x332211}}),
       .run = [] { return RegRead(vendks_RegRead, 0x0034, 3); },
       .outcome = "1 0x11",
       .trace = {VendorSet(0x1005, Words(0x3401)), VendorGet(0x1006, Words(0), Words(0x11))}},
      {.name = "register write: select, then the value",
       .device = "vendor",
       .run =
           [] {
             // Each operation sends its own select, so 0x1005 shows up twice. In the outcome the
             // first 1 is the write's result, and "1 0x7f" is the read's.
             const std::string written = RegWrite(vendks_RegWrite, 0x0080, 1, 0x7F);
             return written + " " + RegRead(vendks_RegRead, 0x80, 1);
           },
       .outcome = "1 1 0x7f",
       .trace = {VendorSet(0x1005, Words(0x8001)), VendorSet(0x1006, Words(0x7F)),
                 VendorSet(0x1005, Words(0x8001)), VendorGet(0x1006, Words(0), Words(0x7F))}},
      {.name = "I2C read: the request with the sub-address, then the data get",
       .device = "vendor",
       .setup = EepromHolds(0x0010, data32),
       .run =
           [] {
             // The count sent is the 2 sub-address bytes and the count to read is 32; the data get
             // then starts from an all-zero block, and its header comes back zero too.
             return I2c(vendks_I2cRead, 0xA0, {0x00, 0x10}, {}, 32);
           },
       .outcome = "1" + Hex(data32),
       .trace = {VendorSet(0x1029, Block(0xA0, 2, 32, {0x00, 0x10})),
                 VendorGet(0x102A, Block(0, 0, 0), Block(0, 0, 0, data32))}},
      {.name = "I2C read of a device that does not acknowledge: the request fails alone",
       .device = "vendor",
       .run = [] { return I2c(vendks_I2cRead, 0xB0, {0x00}, {}, 4); },
       .outcome = "0" + Hex(Bytes(4, 0)),
       .trace = {VendorSet(0x1029, Block(0xB0, 1, 4, {0x00}), "hr=0x8007001f")}},
      {.name = "I2C write: one set, sub-address then data",
       .device = "vendor",
       .setup = WriteEnabled,
       .run =
           [] {
             // The payload joins both parts, so the count is 2 + 3 = 5, and the block has no field
             // telling where the sub-address ends.
             return I2c(vendks_I2cWrite, 0xA0, {0x00, 0x20}, {0x11, 0x22, 0x33});
           },
       .outcome = "1",
       .trace = {VendorSet(0x102A, Block(0xA0, 5, 0, {0x00, 0x20, 0x11, 0x22, 0x33}))},
       .verify = EepromHas(0x0020, {0x11, 0x22, 0x33})},
      {.name = "SPI read: EndFlag and the command, then the data get",
       .device = "vendor,boot=flash",
       .setup =
           [data32](emu::Chip& chip) {
             // Planted at 0x1000, the address the command spells high byte first as 00 10 00 after
             // the opcode 0x03.
             std::copy(data32.begin(), data32.end(), chip.flash().memory().begin() + 0x1000);
           },
       .run =
           [] {
             // EndFlag travels as the first payload byte, so four command bytes make a count of 5.
             return Spi(vendks_SpiCmdRead, 1, {0x03, 0x00, 0x10, 0x00}, 32);
           },
       .outcome = "1" + Hex(data32),
       .trace = {VendorSet(0x102B, Block(0, 5, 32, {0x01, 0x03, 0x00, 0x10, 0x00})),
                 VendorGet(0x102C, Block(0, 0, 0), Block(0, 0, 0, data32))}},
      {.name = "SPI write: EndFlag, the command",
       .device = "vendor,boot=flash",
       .run = [] { return Spi(vendks_SpiCmdWrite, 1, {0x06}, 0); },
       .outcome = "1",
       .trace = {VendorSet(0x102C, Block(0, 2, 0, {0x01, 0x06}))}},
      {.name = "a write beyond the 68-byte payload is refused before anything is sent",
       .device = "vendor",
       .run = [] { return I2c(vendks_I2cWrite, 0xA0, Bytes(8, 0), Bytes(61, 0)); },
       .outcome = "0"},
  });
}

// A register goes through the 0x1005/0x1006 pair when the version is at least 0xA0 and the index
// at least 0x0100, and otherwise through 0x1036 with just the index's low byte. The cases sit on
// both sides of each limit: 0x9F and 0xA0, 0x00FF and 0x0100. Registers 0x0123 and 0x0023 hold
// different values so that the outcome shows which one was reached. The pair's select word has the
// whole index: 0x0123 at width 1 gives 0x012301.
TEST_F(KsWireTest, BdaExchangesAndThePathChoice) {
  Check({
      {.name = "index 0x0123 on version 0xA5: the 16-bit register pair",
       .device = "bda,version=0xa5",
       .setup = Registers({{0x0123, 0x44}, {0x0023, 0x55}}),
       .run = [] { return RegRead(bdaks_RegRead, 0x0123, 1); },
       .outcome = "1 0x44",
       .trace = {BdaVersion(0xA5), BdaSet(0x1005, Words(0x012301)),
                 BdaGet(0x1006, Words(0), Words(0x44))}},
      {.name = "index 0x0123 on version 0x9F: property 0x1036 with index byte 0x23",
       .device = "bda,version=0x9f",
       .setup = Registers({{0x0123, 0x44}, {0x0023, 0x55}}),
       .run = [] { return RegRead(bdaks_RegRead, 0x0123, 1); },
       .outcome = "1 0x55",
       .trace = {BdaVersion(0x9F),
                 BdaGet(0x1036, Block(0xFF, 1, 1, {0x23}), Block(0xFF, 1, 1, {0x55}))}},
      {.name = "index 0x0040 takes the 8-bit path whatever the version",
       .device = "bda,version=0xa5",
       .setup = Registers({{0x0040, 0x2211}}),
       .run = [] { return RegRead(bdaks_RegRead, 0x0040, 2); },
       .outcome = "1 0x2211",
       .trace = {BdaVersion(0xA5),
                 BdaGet(0x1036, Block(0xFF, 1, 2, {0x40}), Block(0xFF, 1, 2, {0x11, 0x22}))}},
      {.name = "16-bit write from version 0xA0 and index 0x0100: select, then the value",
       .device = "bda,version=0xa0",
       .run = [] { return RegWrite(bdaks_RegWrite, 0x0100, 2, 0xBEEF); },
       .outcome = "1",
       .trace = {BdaVersion(0xA0), BdaSet(0x1005, Words(0x010002)), BdaSet(0x1006, Words(0xBEEF))},
       .verify = RegisterHolds(0x0100, 0xBEEF)},
      {.name = "8-bit write of index 0x00FF: the index, then the value low byte first",
       .device = "bda,version=0xa0",
       .run = [] { return RegWrite(bdaks_RegWrite, 0x00FF, 2, 0x017F); },
       .outcome = "1",
       .trace = {BdaVersion(0xA0), BdaSet(0x1036, Block(0xFF, 3, 0, {0xFF, 0x7F, 0x01}))},
       .verify = RegisterHolds(0x00FF, 0x017F)},
      {.name = "I2C write of two sub-address and three data bytes to 0xA0",
       .device = "bda",
       .setup = WriteEnabled,
       .run =
           [] {
             return I2c(bdaks_I2cWrite, 0xA0, {0x00, 0x20}, {0x11, 0x22, 0x33});
           },
       .outcome = "1",
       .trace = {BdaSet(0x1036, Block(0xA0, 5, 0, {0x00, 0x20, 0x11, 0x22, 0x33}))},
       .verify = EepromHas(0x0020, {0x11, 0x22, 0x33})},
      {.name = "I2C read: one get, the data in the payload",
       .device = "bda",
       .setup = EepromHolds(0x0010, Counting(0xC0, 4)),
       .run =
           [] {
             // One buffer serves both ways: the returned data overwrite the sub-address from the
             // payload's first byte, and the header keeps the counts 2 and 4.
             return I2c(bdaks_I2cRead, 0xA0, {0x00, 0x10}, {}, 4);
           },
       .outcome = "1" + Hex(Counting(0xC0, 4)),
       .trace = {BdaGet(0x1036, Block(0xA0, 2, 4, {0x00, 0x10}),
                        Block(0xA0, 2, 4, Counting(0xC0, 4)))}},
  });
}

TEST_F(KsWireTest, TheDispatchFailsWhatTheKindDoesNotCarryWithoutSending) {
  const struct {
    const char* device;
    // The call is held back in a function because it must run after its own device is attached.
    std::function<HResult()> run;
  } cases[] = {
      {"bda",
       [] {
         uint8_t cmd[1] = {0x9F};
         uint8_t out[3] = {};
         return ovVidHidCls_SPI_CmdRead(0, 1, 1, cmd, 3, out);
       }},
      {"vendor",
       [] {
         CustomCmdBuffer command;
         return ovVidHidCls_Custom_CMD_Read(0, &command);
       }},
      {"vendor",
       [] {
         uint32_t value = 0;
         return ovVidHidCls_HID_ParamRead(1, &value);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    Attach({c.device});
    EXPECT_EQ(c.run(), E_FAIL);
    // E_FAIL alone could also come from a transfer that went wrong; the empty trace shows that
    // nothing was sent.
    EXPECT_EQ(TakeTrace(), Lines{});
  }
}

}  // namespace
}  // namespace devlib_test
