/*
 * Runs register, parameter, I2C, SPI and custom commands against a fake HID device and compares,
 * as text, the exact reports each one sends. A table row queues the replies, says which transfers
 * are refused and gives the chip generation recorded for device 0; one loop runs the operation and
 * checks its outcome, its transfers and, where given, its log lines. The rows share one handle,
 * the fake and g_library, so the loop sets these up again for each row. A second test checks that
 * requests too large for a report return 0 before anything is sent.
 */
#include "devlib/transport/hidreg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "devlib/transport/hidreq.h"
#include "hid_fixture.h"

namespace devlib_test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing_support::Bytes;

using namespace devlib;

// Expected transfers, written as the fake renders them. A set is padded with zeros to its
// report's length (4 data bytes for 0x87, 40 for 0x93 and 0x97).
// Upper case and space-separated, as the fake renders transfers; not wire_bytes.h's " xx" form.
std::string Hex(std::span<const uint8_t> bytes) {
  std::string out;
  // Holds a space, two digits and the terminating NUL. Only the first byte goes without the space,
  // so 08 00 comes out as "08 00" with nothing to trim.
  char text[4];
  for (uint8_t byte : bytes) {
    std::snprintf(text, sizeof text, out.empty() ? "%02X" : " %02X", byte);
    out += text;
  }
  return out;
}

std::string Set(uint8_t id, Bytes data) {
  // The resize also cuts: bytes past the report's length would vanish from the expectation without
  // a failure here, so data must not be longer than its report. Set(0x87, {0x0B}) gives "set 87 0B
  // 00 00 00".
  data.resize(id == 0x87 ? 4 : 40, 0x00);
  // "set 87 " takes seven characters and the NUL the eighth.
  char text[8];
  std::snprintf(text, sizeof text, "set %02X ", id);
  return text + Hex(data);
}
// A refused transfer is still recorded by the fake, so it keeps its place in the expected list.
std::string Refused(std::string transfer) {
  return transfer + " refused";
}
// Gets read the whole of report 0x93 even when the caller wants a single byte; the length asked
// for travels in the set before it.
const std::string kGet = "get 93/40";
// Has the same layout as the long register read: 08, index low byte, index high byte, length. Here
// that is index 0 and length 4, and the first reply byte is the chip id.
const std::string kChipIdQuery = Set(0x87, {0x08, 0x00, 0x00, 0x04});

// The outcome of one operation as text: its result and what it handed back.
std::string RegOutcome(int result, const RegRequest& request) {
  char text[32];
  std::snprintf(text, sizeof text, "%d %08X", result, static_cast<unsigned>(request.Value));
  return text;
}

// The length of sub becomes SubAddrLen, and the copy has no bound of its own, so sub must fit
// SubAddr. A length beyond the record can therefore only be tried by setting SubAddrLen by hand.
I2cRequest EepromRead(uint16_t flags, Bytes sub, uint8_t len) {
  I2cRequest request;
  request.Flags = flags;
  request.DevAddr = 0xA0;
  request.SubAddrLen = static_cast<uint8_t>(sub.size());
  std::copy(sub.begin(), sub.end(), request.SubAddr);
  request.DataLen = len;
  return request;
}

// A reply of report 0x93 whose bytes count up from `first`, after a leading count byte.
Bytes CountingReply(uint8_t count, uint8_t first) {
  // Count 0x10 and first 0x01 give 10 01 02 03 and so on. As neighbouring bytes differ, a result
  // shifted by one place shows at once.
  Bytes reply(41, 0);
  reply[0] = count;
  for (size_t i = 1; i < reply.size(); ++i)
    reply[i] = static_cast<uint8_t>(first + i - 1);
  return reply;
}

// The custom write of operands 12 00 .. 00 FF.
Bytes CustomWriteReport() {
  // One command byte and 32 operands: operand i is byte i + 1, so operand 31 lands in byte 32.
  // Marking both ends shows that the whole block goes out.
  Bytes report(33, 0x00);
  report[0] = 0x1E;
  report[1] = 0x12;
  report[32] = 0xFF;
  return report;
}

// One row of the table; a field left out keeps its default. The transfers are compared in every
// row, so an empty list demands that nothing was sent, while an empty log is not looked at.
struct SequenceCase {
  const char* name = "";
  uint8_t entry0_gen = 1;  // ChipGen recorded for device 0
  // Used up in order, one for each answered get. A chip-id query takes one as well, so its id
  // stands before the data.
  std::vector<Bytes> replies{};
  bool legacy_device = false;  // refuses report 0x97
  // Counts sets and gets together from 1: in a register read, 2 is the get that follows the
  // chip-id set.
  int fail_transfer = 0;       // 0: none
  std::function<std::string(void* handle)> run{};
  std::string outcome{};
  std::vector<std::string> transfers{};
  std::vector<std::string> log{};  // checked when not empty
};

class HidRegTest : public HidLibraryTest {
 protected:
  // The bridge has to exist before the open, which looks for the first device. Opening must send
  // no reports either, as the second test expects an empty transfer list.
  HidRegTest() {
    hid.AddBridges(1);
    handle = hiddev_OpenFirst();
  }
  ~HidRegTest() override { hiddev_CloseHandle(handle); }

  void* handle = nullptr;
};

// Short commands fit in one 0x87 set. Those with a payload are announced by a 0x87 set and
// followed by the payload in 0x93, while the extended I2C and custom commands go out in 0x97.
TEST_F(HidRegTest, EachOperationIsItsFixedSequenceOfReports) {
  const std::vector<SequenceCase> cases =
      {
          {.name = "register read, generation 1, 8-bit index",
           .entry0_gen = 1,
           .replies = {{0x10}, {0x34, 0x12, 0x56, 0x78}},
           .run =
               [](void* h) {
                 // Chip id 0x10 means generation 1, and an index below 0x100 then takes the short
                 // form: 00, index, length. The reply is little-endian, so 34 12 56 78 becomes
                 // 0x78561234.
                 RegRequest r;
                 r.Index = 0x0012;
                 r.Len = 1;
                 // RegOutcome takes the request by reference and so prints Value as the call left
                 // it, whichever argument is evaluated first. A copy could have been made before
                 // the read.
                 return RegOutcome(hidreg_RegRead(h, &r), r);
               },
           .outcome = "1 78561234",  // all four reply bytes, whatever Len is
           .transfers = {kChipIdQuery, kGet, Set(0x87, {0x00, 0x12, 0x01, 0x00}), kGet},
           .log = {"HID RegRead Add:0x0012 Len:0x01 -> 0x78561234 OK"}},
          {.name = "register read, generation 1, index above 0xFF",
           .entry0_gen = 1,
           .replies = {{0x10}, {0x5A}},
           .run =
               [](void* h) {
                 // 0x0123 does not fit the short form's single index byte, so even generation 1
                 // gets the long one: 08, then 23 01 for the index, then the length.
                 RegRequest r;
                 r.Index = 0x0123;
                 r.Len = 1;
                 return RegOutcome(hidreg_RegRead(h, &r), r);
               },
           .outcome = "1 0000005A",
           .transfers = {kChipIdQuery, kGet, Set(0x87, {0x08, 0x23, 0x01, 0x01}), kGet}},
          {.name = "register read, generation 5",
           .entry0_gen = 1,  // the read asks the chip itself
           .replies = {{0xB7}, {0x5A}},
           .run =
               [](void* h) {
                 // The index would fit in one byte, but chip id 0xB7 selects the long form. The
                 // recorded generation 1 must lose to the chip's own answer, or the short form
                 // would go out.
                 RegRequest r;
                 r.Index = 0x0012;
                 r.Len = 1;
                 return RegOutcome(hidreg_RegRead(h, &r), r);
               },
           .outcome = "1 0000005A",
           .transfers = {kChipIdQuery, kGet, Set(0x87, {0x08, 0x12, 0x00, 0x01}), kGet}},
          // A failed chip-id query falls back to the generation initialisation recorded, never to
          // generation 1's short form.
          {.name = "register read, failed chip id takes the recorded generation, failed read",
           .entry0_gen = 5,
           .fail_transfer = 2,
           .run =
               [](void* h) {
                 RegRequest r;
                 r.Index = 0x0012;
                 r.Len = 1;
                 // A marker: it has to come back unchanged, since a failed read must not touch
                 // Value.
                 r.Value = 0xDEAD;
                 return RegOutcome(hidreg_RegRead(h, &r), r);
               },
           .outcome = "0 0000DEAD",
           .transfers = {kChipIdQuery, Refused(kGet), Set(0x87, {0x08, 0x12, 0x00, 0x01}),
                         Refused(kGet)},
           .log = {"hidreg_RegRead Add:0x0012 Len:0x01 -> Fail"}},
          {.name = "register read, failed chip id and no recorded generation",
           .entry0_gen = 0,
           .fail_transfer = 2,
           .run =
               [](void* h) {
                 // With neither an answer nor a recorded generation the form of the read cannot be
                 // chosen, so it stops after the query and sends no register command.
                 RegRequest r;
                 r.Index = 0x0012;
                 r.Len = 1;
                 r.Value = 0xDEAD;
                 return RegOutcome(hidreg_RegRead(h, &r), r);
               },
           .outcome = "0 0000DEAD",
           .transfers = {kChipIdQuery, Refused(kGet)}},
          {.name = "register write, no recorded generation",
           .entry0_gen = 0,
           .run =
               [](void* h) {
                 // Unlike a read, a write does not ask the chip but relies on the recorded
                 // generation alone. With 0 recorded it fails before the first transfer.
                 RegRequest r;
                 r.Index = 0x0012;
                 r.Len = 1;
                 r.Value = 0xAB;
                 return RegOutcome(hidreg_RegWrite(h, &r), r);
               },
           .outcome = "0 000000AB",
           .transfers = {}},
          {.name = "register write, generation 1",
           .entry0_gen = 1,
           .run =
               [](void* h) {
                 // Generation 1 sends command 01, then index, length and the value's low bytes
                 // first: 0x1234 with length 2 goes out as 12 02 34 12.
                 RegRequest r;
                 r.Index = 0x0012;
                 r.Len = 2;
                 r.Value = 0x1234;
                 return RegOutcome(hidreg_RegWrite(h, &r), r);
               },
           .outcome = "1 00001234",
           .transfers = {Set(0x87, {0x01, 0x00, 0x00, 0x00}), Set(0x93, {0x12, 0x02, 0x34, 0x12})},
           .log = {"hidreg_RegWrite Add:0x12 Len:0x02 -> 0x1234 OK"}},
          {.name = "register write, generation 5",
           .entry0_gen = 5,
           .run =
               [](void* h) {
                 // From the recorded generation 5 the command is 09 and the index takes two bytes,
                 // which moves the length to the third place: 12 00 01 AB.
                 RegRequest r;
                 r.Index = 0x0012;
                 r.Len = 1;
                 r.Value = 0xAB;
                 return RegOutcome(hidreg_RegWrite(h, &r), r);
               },
           .outcome = "1 000000AB",
           .transfers = {Set(0x87, {0x09, 0x00, 0x00, 0x00}), Set(0x93, {0x12, 0x00, 0x01, 0xAB})}},
          {.name = "chip id B7 is generation 5",
           .replies = {{0xB7}},
           .run =
               [](void* h) {
                 // Starts at 0, which none of the three chip-id rows expects, so a call that
                 // reports success without storing a generation is noticed.
                 uint8_t gen = 0;
                 const int result = hidreg_GetChipGen(h, &gen);
                 return std::to_string(result) + " " + std::to_string(gen);
               },
           .outcome = "1 5",
           .transfers = {kChipIdQuery, kGet}},
          {.name = "chip id C1 is generation 6",
           .replies = {{0xC1}},
           .run =
               [](void* h) {
                 uint8_t gen = 0;
                 const int result = hidreg_GetChipGen(h, &gen);
                 return std::to_string(result) + " " + std::to_string(gen);
               },
           .outcome = "1 6",
           .transfers = {kChipIdQuery, kGet}},
          {.name = "chip id 93 is generation 1",
           .replies = {{0x93}},
           .run =
               [](void* h) {
                 uint8_t gen = 0;
                 const int result = hidreg_GetChipGen(h, &gen);
                 return std::to_string(result) + " " + std::to_string(gen);
               },
           .outcome = "1 1",
           .transfers = {kChipIdQuery, kGet}},
          {.name = "extended I2C read",
           .replies = {CountingReply(0x10, 0x01)},
           .run =
               [](void* h) {
                 // Bit 0x10 of Flags goes out as the 01 after the device address; the rows with
                 // Flags 0x01 send 00 there. After it come the sub-address length, the sub-address
                 // 00 10 and the data length 0x10.
                 I2cRequest r = EepromRead(0x11, {0x00, 0x10}, 16);
                 const int result = hidreg_I2cReadEx(h, &r, false);
                 // Shows one byte more than was asked for. The reply holds 0x11 at that place, so
                 // the final 00 proves that the copy stops at 16 and that the count byte is not
                 // taken as data.
                 return std::to_string(result) + " " + Hex(std::span(r.Data).first(17));
               },
           .outcome = "1 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 00",
           .transfers = {Set(0x97, {0x0C, 0x00, 0xA0, 0x01, 0x02, 0x00, 0x10, 0x10}), kGet},
           .log = {"HID I2C Read Ex SetCMD: OK ,RAW Data(8 bytes) : 0x0C, 0x00, 0xA0, 0x01, 0x02, "
                   "0x00, 0x10, 0x10.",
                   "HID I2C Read Ex ReadBack: OK ,RAW Data(8 bytes) :0x10, 0x01, 0x02, 0x03, 0x04, "
                   "0x05, 0x06, 0x07."}},
          {.name = "extended I2C read, reply count above 38",
           .replies = {CountingReply(0x27, 0x01)},
           .run =
               [](void* h) {
                 // The reply claims 0x27, or 39, bytes. The read must fail without copying even
                 // the four that were asked for, so Data stays zero.
                 I2cRequest r = EepromRead(0x01, {0x00, 0x10}, 4);
                 const int result = hidreg_I2cReadEx(h, &r, false);
                 return std::to_string(result) + " " + Hex(std::span(r.Data).first(4));
               },
           .outcome = "0 00 00 00 00",
           .transfers = {Set(0x97, {0x0C, 0x00, 0xA0, 0x00, 0x02, 0x00, 0x10, 0x04}), kGet}},
          // Fewer bytes than asked: the rest would be whatever the buffer held.
          {.name = "extended I2C read, reply count below the request",
           .replies = {CountingReply(0x0F, 0x01)},
           .run =
               [](void* h) {
                 // 0x0F is 15, one short of the 16 requested, and a short reply fails as a whole
                 // rather than being handed over in part.
                 I2cRequest r = EepromRead(0x01, {0x00, 0x10}, 16);
                 const int result = hidreg_I2cReadEx(h, &r, false);
                 return std::to_string(result) + " " + Hex(std::span(r.Data).first(4));
               },
           .outcome = "0 00 00 00 00",
           .transfers = {Set(0x97, {0x0C, 0x00, 0xA0, 0x00, 0x02, 0x00, 0x10, 0x10}), kGet}},
          {.name = "legacy I2C read after report 0x97 is refused",
           .replies = {{0x10}, {0x00}, CountingReply(0x55, 0x56), {0x10}, {0x00}},
           .legacy_device = true,
           .run =
               [](void* h) {
                 // After the refusal the sub-address is tried as an extended write without data,
                 // which is refused too, and then goes out by the old commands 03 and 93. The bus
                 // check, a read of register 5 with its own chip-id query, follows both the
                 // sub-address and the data. That makes five gets: id, status, data, id, status.
                 I2cRequest r = EepromRead(0x11, {0x00, 0x10}, 16);
                 const int result = hidreg_I2cReadEx(h, &r, false);
                 // The old reply has no count byte, so 0x55 is already data. Skipping it as the
                 // extended read does would give 56 57 58.
                 return std::to_string(result) + " " + Hex(std::span(r.Data).first(3));
               },
           .outcome = "1 55 56 57",  // reply byte i is Data[i] here
           .transfers = {Refused(Set(0x97, {0x0C, 0x00, 0xA0, 0x01, 0x02, 0x00, 0x10, 0x10})),
                         Refused(Set(0x97, {0x0D, 0x00, 0xA0, 0x01, 0x02, 0x00, 0x10, 0x00})),
                         Set(0x87, {0x03, 0x00, 0x00, 0x00}),
                         Set(0x93, {0xA0, 0x02, 0x01, 0x00, 0x10}), kChipIdQuery, kGet,
                         Set(0x87, {0x00, 0x05, 0x01, 0x00}), kGet,
                         Set(0x87, {0x02, 0xA0, 0x10, 0x01}), kGet, kChipIdQuery, kGet,
                         Set(0x87, {0x00, 0x05, 0x01, 0x00}), kGet}},
          {.name = "legacy I2C write with the bus error bit set",
           .replies = {{0x10}, {0x10}},
           .legacy_device = true,
           .run =
               [](void* h) {
                 // The old payload is device address, number of bytes, 01, sub-address, data; the
                 // number covers sub-address and data, here 1 + 1 = 2. The write itself is
                 // accepted, but register 5 then reads 0x10, and that bit turns the result into a
                 // failure.
                 I2cRequest r;
                 r.Flags = 0x01;
                 r.DevAddr = 0x50;
                 r.SubAddrLen = 1;
                 r.SubAddr[0] = 0x07;
                 r.DataLen = 1;
                 r.Data[0] = 0xAA;
                 return std::to_string(hidreg_I2cWriteEx(h, &r, false));
               },
           .outcome = "0",
           .transfers = {Refused(Set(0x97, {0x0D, 0x00, 0x50, 0x00, 0x01, 0x07, 0x01, 0xAA})),
                         Set(0x87, {0x03, 0x00, 0x00, 0x00}),
                         Set(0x93, {0x50, 0x02, 0x01, 0x07, 0xAA}), kChipIdQuery, kGet,
                         Set(0x87, {0x00, 0x05, 0x01, 0x00}), kGet}},
          {.name = "legacy I2C write whose bus check cannot be read",
           .replies = {{0x10}},
           .legacy_device = true,
           .fail_transfer = 7,
           .run =
               [](void* h) {
                 // All the sets of the old write succeed and only the get of register 5 is
                 // refused. A status that cannot be read has to count as failure, since nothing
                 // shows that the write reached the device.
                 I2cRequest r;
                 r.DevAddr = 0x50;
                 r.DataLen = 1;
                 return std::to_string(hidreg_I2cWriteEx(h, &r, false));
               },
           .outcome = "0",
           .transfers = {Refused(Set(0x97, {0x0D, 0x00, 0x50, 0x00, 0x00, 0x01})),
                         Set(0x87, {0x03, 0x00, 0x00, 0x00}), Set(0x93, {0x50, 0x01, 0x01}),
                         kChipIdQuery, kGet, Set(0x87, {0x00, 0x05, 0x01, 0x00}), Refused(kGet)}},
          {.name = "extended-variant legacy read skips the bus check",
           .replies = {Bytes{0x77}},
           .legacy_device = true,
           .run =
               [](void* h) {
                 // The last argument of hidreg_I2cReadEx selects this variant: it falls back to
                 // command 06 instead of 02 and queries neither chip id nor register 5. Without a
                 // sub-address there is no write phase, so one get is enough.
                 I2cRequest r;
                 r.Flags = 0x10;
                 r.DevAddr = 0x50;
                 r.DataLen = 1;
                 const int result = hidreg_I2cReadEx(h, &r, true);
                 return std::to_string(result) + " " + Hex(std::span(r.Data).first(1));
               },
           .outcome = "1 77",
           .transfers = {Refused(Set(0x97, {0x0C, 0x00, 0x50, 0x01, 0x00, 0x01})),
                         Set(0x87, {0x06, 0x50, 0x01, 0x01}), kGet}},
          {.name = "extended I2C write",
           .run =
               [](void* h) {
                 // The same bytes are sent twice, first in 0x97 and then in 0x93, and success
                 // needs no get.
                 I2cRequest r;
                 r.Flags = 0x01;
                 r.DevAddr = 0xA0;
                 r.SubAddrLen = 2;
                 r.SubAddr[0] = 0x12;
                 r.SubAddr[1] = 0x34;
                 r.DataLen = 2;
                 r.Data[0] = 0xAA;
                 r.Data[1] = 0xBB;
                 return std::to_string(hidreg_I2cWriteEx(h, &r, false));
               },
           .outcome = "1",
           .transfers = {Set(0x97, {0x0D, 0x00, 0xA0, 0x00, 0x02, 0x12, 0x34, 0x02, 0xAA, 0xBB}),
                         Set(0x93, {0x0D, 0x00, 0xA0, 0x00, 0x02, 0x12, 0x34, 0x02, 0xAA, 0xBB})}},
          {.name = "SPI read with a command",
           .replies = {CountingReply(0xEF, 0x40)},
           .run =
               [](void* h) {
                 // The command goes out first, as target, byte count 4, 00 and the four command
                 // bytes. EndFlag is held back: it is 00 there and becomes 01 only in the 0A set
                 // that asks for the 0x20 data bytes.
                 SpiCmdRequest r;
                 r.EndFlag = 1;
                 r.CmdLen = 4;
                 r.Cmd[0] = 0x03;
                 r.Cmd[2] = 0x10;
                 r.DataLen = 32;
                 const int result = hidreg_SpiCmdRead(h, &r);
                 return std::to_string(result) + " " + Hex(std::span(r.Data).first(2));
               },
           .outcome = "1 EF 40",
           .transfers = {Set(0x87, {0x0B, 0x00, 0x00, 0x00}),
                         Set(0x93, {0x00, 0x04, 0x00, 0x03, 0x00, 0x10, 0x00}),
                         Set(0x87, {0x0A, 0x00, 0x20, 0x01}), kGet}},
          {.name = "SPI write",
           .run =
               [](void* h) {
                 // Command and data share one payload, so its count is 1 + 1 = 2.
                 SpiCmdRequest r;
                 r.Target = 0x102;  // only the low byte goes out
                 r.CmdLen = 1;
                 r.Cmd[0] = 0x06;
                 r.DataLen = 1;
                 r.Data[0] = 0x5A;
                 return std::to_string(hidreg_SpiCmdWrite(h, &r));
               },
           .outcome = "1",
           .transfers = {Set(0x87, {0x0B, 0x00, 0x00, 0x00}),
                         Set(0x93, {0x02, 0x02, 0x00, 0x06, 0x5A})}},
          {.name = "custom command read",
           .replies = {{0x5A, 0x6B}},
           .run =
               [](void* h) {
                 // Code is not what gets sent: the read puts 1D in its place and leaves the
                 // caller's 0xEE alone.
                 CustomCmdBuffer b;
                 b.Code = 0xEE;
                 b.Operands[0] = 0x00;
                 b.Operands[1] = 0x05;
                 b.Operands[2] = 0x01;
                 const int result = hidreq_Custom_CMD_Read(h, &b);
                 // The view runs from Code into the operands, which relies on their lying directly
                 // behind it. The reply lands there and replaces the 05 and 01 that went out, with
                 // 00 for a byte the device did not supply.
                 return std::to_string(result) + " " + Hex(std::span(&b.Code, 4));
               },
           .outcome = "1 EE 5A 6B 00",
           .transfers = {Set(0x97, {0x1D, 0x00, 0x05, 0x01}), kGet},
           .log = {"[hidreq_Custom_CMD_Read] OK. (Data: 0x5A, 0x6B, 0x0, 0x0)"}},
          {.name = "custom command write",
           .run =
               [](void* h) {
                 // Code is left unset, as the write supplies 1E itself.
                 CustomCmdBuffer b;
                 b.Operands[0] = 0x12;
                 b.Operands[31] = 0xFF;
                 return std::to_string(hidreq_Custom_CMD_Write(h, &b));
               },
           .outcome = "1",
           .transfers = {Set(0x97, CustomWriteReport()), Set(0x93, CustomWriteReport())},
           .log = {"[hidreq_Custom_CMD_Write] OK(0x1E, 0x12, 0x0, 0x0)"}},
          {.name = "parameter read and write",
           .replies = {{0x21, 0x43}},
           .run =
               [](void* h) {
                 // The index goes out low byte first in both directions, 07 01. The read returns
                 // 0x4321 although Len is 1.
                 RegRequest r;
                 r.Index = 0x0107;
                 r.Len = 1;
                 const std::string read = RegOutcome(hidreg_ParamRead(h, &r), r);
                 // The read has its own statement above because it must run first: the write sends
                 // back the Value it left. With Len 1 only the low byte 21 goes out.
                 return read + " / " + RegOutcome(hidreg_ParamWrite(h, &r), r);
               },
           .outcome = "1 00004321 / 1 00004321",
           .transfers = {Set(0x87, {0x04, 0x07, 0x01, 0x00}), kGet,
                         Set(0x87, {0x05, 0x00, 0x00, 0x00}), Set(0x93, {0x07, 0x01, 0x21})}},
      };

  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row is compared with complete lists, so what the previous row recorded has to go first.
    hid.ClearTransfers();
    log.Clear();
    // The handle is device 0's, with the generation initialisation recorded for it.
    g_library.devices[0].Handle = handle;
    g_library.devices[0].ChipGen = c.entry0_gen;
    g_library.device_count = 1;
    for (const Bytes& reply : c.replies)
      hid.QueueReply(reply);
    // Returning false refuses the set, and report[0] is the report id, not the first data byte.
    // The rule is installed anew for every row, so that a legacy row does not make the next one
    // lose 0x97.
    hid.OnSet([legacy = c.legacy_device](const std::string&, std::span<const uint8_t> report) {
      return !(legacy && report[0] == 0x97);
    });
    if (c.fail_transfer != 0) hid.FailTransfer(c.fail_transfer);

    EXPECT_EQ(c.run(handle), c.outcome);
    EXPECT_THAT(hid.TransferTexts(), ElementsAreArray(c.transfers));
    if (!c.log.empty()) {
      EXPECT_THAT(log.Lines(), ElementsAreArray(c.log));
    }
    // Switched off again, as a row with 0 does not touch the setting and would inherit this one.
    hid.FailTransfer(0);
  }
}

TEST_F(HidRegTest, RequestsThatDoNotFitAReportAreRefusedUnsent) {
  RegRequest reg;
  // Value holds four bytes, so 5 is the first length that cannot be carried.
  reg.Len = 5;
  EXPECT_EQ(hidreg_RegRead(handle, &reg), 0);
  EXPECT_EQ(hidreg_RegWrite(handle, &reg), 0);
  EXPECT_EQ(hidreg_ParamWrite(handle, &reg), 0);

  // An I2C request spends six bytes on command, 00, address, flag and the two lengths, which
  // leaves 34 of 40 for sub-address and data; 35 is one too many.
  I2cRequest i2c = EepromRead(0x01, Bytes(35, 0), 1);  // sub-address too long
  EXPECT_EQ(hidreg_I2cReadEx(handle, &i2c, false), 0);
  i2c = EepromRead(0x01, {0x00}, 40);  // one more than the reply carries after its count
  EXPECT_EQ(hidreg_I2cReadEx(handle, &i2c, false), 0);
  i2c = EepromRead(0x01, {0x00, 0x00}, 33);  // 35 bytes in a write
  EXPECT_EQ(hidreg_I2cWriteEx(handle, &i2c, false), 0);
  i2c.SubAddrLen = 200;  // beyond the record itself
  i2c.DataLen = 200;
  EXPECT_EQ(hidreg_I2cWriteEx(handle, &i2c, false), 0);

  SpiCmdRequest spi;
  // An SPI write has three bytes before its payload, so 3 + 4 + 34 = 41 exceeds the report by one.
  spi.CmdLen = 4;
  spi.DataLen = 34;
  EXPECT_EQ(hidreg_SpiCmdWrite(handle, &spi), 0);
  // An SPI reply has no count byte, so all 40 bytes can be data and 41 is the first length
  // refused.
  spi.DataLen = 41;
  EXPECT_EQ(hidreg_SpiCmdRead(handle, &spi), 0);

  // Has to come before the requests that fit, as those do send.
  EXPECT_THAT(hid.Transfers(), IsEmpty());

  // The largest that fit go out whole.
  i2c = EepromRead(0x01, {0x00, 0x00}, 32);
  // 6 + 2 + 32 fills the 40 bytes exactly.
  EXPECT_EQ(hidreg_I2cWriteEx(handle, &i2c, false), 1);
  // CmdLen is still 4, so 3 + 4 + 33 is again exactly 40.
  spi.DataLen = 33;
  EXPECT_EQ(hidreg_SpiCmdWrite(handle, &spi), 1);
}

}  // namespace
}  // namespace devlib_test
