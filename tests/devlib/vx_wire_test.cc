// The library's requests to the VX5210 and ZEKTA units as the wire trace shows them against the
// emulated bridges: the register, I2C and custom commands of the VX5210 command control, the
// bridge memory protocol behind custom command 0xEE and the byte entry points, and the ZEKTA
// command and data blocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "devlib/transport/vidxu_vx.h"
#include "devlib/transport/xub.h"
#include "emu/vx_unit.h"
#include "emulated_library.h"
#include "platform/virtual_clock.h"
#include "support/fake_ks.h"
#include "wire_bytes.h"
#include "wire_cases.h"

namespace devlib_test {
namespace {

using ::testing::ElementsAreArray;

using namespace devlib;

// Each test attaches an emulated bridge, or scripts a control by hand, calls one library entry
// point and compares the requests that reached the device with lines built by the helpers below.
// Those helpers write a line exactly as the trace prints it, padding included, so a wrong length
// or fill byte fails a test just as a wrong command does. Register and memory contents are planted
// or inspected directly in the emulated chip, which leaves no line in the trace. Taking the trace
// after the call therefore shows the library's own traffic, in order.
Bytes Padded(Bytes bytes, size_t size, uint8_t fill = 0x00) {
  bytes.resize(size, fill);
  return bytes;
}

// Hex puts a space before each byte, so the head ends without one. For example, a get on selector
// 2 of aab8f252 that returns 01 reads "0 xu aab8f252 get 02 node=3 -> 01 ok". The node follows
// from the set: 3 for aab8f252, 2 for the other one.
std::string Line(const char* set, const char* op, uint8_t selector, const Bytes& data,
                 const char* outcome = "ok") {
  char head[64];
  std::snprintf(head, sizeof head, "0 xu %s %s %02x node=%d%s", set, op, selector,
                std::string(set) == "aab8f252" ? 3 : 2, std::string(op) == "get" ? " ->" : "");
  return head + Hex(data) + " " + outcome;
}

// The VX5210 command control: 32 bytes, zeros behind the command.
std::string VxSet(Bytes command) {
  return Line("aab8f252", "set", 0x02, Padded(std::move(command), 32));
}
std::string VxGet(Bytes reply) {
  return Line("aab8f252", "get", 0x02, Padded(std::move(reply), 32));
}
// The bridge memory protocol: 33 bytes; register requests are zero-padded, memory requests
// 0xFF-padded.
std::string RegSet(Bytes request) {
  // Shares set and selector with VxSet; the one byte of extra length is all that tells the two
  // protocols apart in a trace line.
  return Line("aab8f252", "set", 0x02, Padded(std::move(request), 33));
}
std::string RegGet(Bytes reply) {
  return Line("aab8f252", "get", 0x02, Padded(std::move(reply), 33));
}
std::string MemSet(Bytes request) {
  // The fill matters for short pieces: after 8 data bytes the rest of the request must read FF,
  // not 00. Replies on this selector are still zero-padded, as MemGet shows.
  return Line("aab8f252", "set", 0x01, Padded(std::move(request), 33, 0xFF));
}
std::string MemGet(Bytes reply) {
  return Line("aab8f252", "get", 0x01, Padded(std::move(reply), 33));
}

// One byte of xub_MemRead: the mode query, then the register read of that mode.
Lines MemReadByte(uint8_t mode, uint16_t address, uint8_t value, uint8_t next) {
  const auto lo = static_cast<uint8_t>(address);
  const auto hi = static_cast<uint8_t>(address >> 8);
  // Mode 1 leads with the command 0x04; otherwise the low address byte comes first and the command
  // second. Address 0x0010 goes out as 04 10 00 in mode 1 and as 10 04 00 in mode 2.
  const Bytes request = mode == 1 ? Bytes{0x04, lo, hi} : Bytes{lo, 0x04, hi};
  // The reply echoes the first request byte, whichever that is in the mode, then gives the byte
  // asked for and the one after it. Callers must therefore know one byte more than they read.
  return {RegSet({0x07, 0x07}), RegGet({0x07, mode}), RegSet(request),
          RegGet({request[0], value, next})};
}

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

class VxWireTest : public WireCaseTest {};

TEST_F(VxWireTest, EachRequestIsItsExactControlSequence) {
  // Check attaches a new bridge for each row, so rows don't depend on each other. A row without a
  // trace expects an empty one, which is how the refusals prove that nothing was sent.
  const std::vector<WireCase> cases =
      {
          {.name = "register read",
           .device = "uvc-vx",
           .setup = [](emu::Chip& chip) { chip.registers().Write(0x1234, 2, 0x5678); },
           .run =
               [] {
                 // Address and value both travel low byte first: 0x1234 goes out as 34 12 and
                 // 0x5678 returns as 78 56, behind an echo of the command 0x01.
                 uint32_t value = 0;
                 const HResult result = ovVidHidCls_RegRead(0x1234, 2, &value);
                 char text[16];
                 std::snprintf(text, sizeof text, " 0x%x", static_cast<unsigned>(value));
                 return Status(result) + text;
               },
           .outcome = "S_OK 0x5678",
           .trace = {VxSet({0x01, 0x34, 0x12}), VxGet({0x01, 0x78, 0x56})}},
          {.name = "register write: select, then the value",
           .device = "uvc-vx",
           .run =
               [] {
                 uint32_t value = 0xABCD;
                 return Status(ovVidHidCls_RegWrite(0x1234, 2, &value));
               },
           .outcome = "S_OK",
           .trace = {VxSet({0x01, 0x34, 0x12}), VxSet({0x03, 0xCD, 0xAB})}},
          {.name = "EEPROM byte read: sub-address low byte first, two-byte width bit",
           .device = "uvc-vx",
           .setup = EepromHolds(0x0010, {0x5C}),
           .run =
               [] {
                 // The caller gives the sub-address high byte first, the wire carries it as 10 00.
                 // Printing sub afterwards shows that the swap is not done in the caller's array.
                 uint8_t sub[2] = {0x00, 0x10};
                 uint8_t out[1] = {};
                 const HResult result = ovVidHidCls_I2C_Read(0xA0, 2, sub, 1, out);
                 return Status(result) + Hex(out) + Hex(sub);
               },
           .outcome = "S_OK 5c 00 10",
           .trace = {VxSet({0xE0, 0x00, 0x00, 0x10, 0x00, 0xA0, 0x10}), VxGet({0xE0, 0x5C})}},
          {.name = "EEPROM write of two bytes: the data width bit",
           .device = "uvc-vx",
           .run =
               [] {
                 // In a write the data comes first, then the sub-address as 20 01, the device
                 // address and the flags: 0x10 for the two-byte sub-address plus 0x01 for two data
                 // bytes makes 0x11.
                 uint8_t sub[2] = {0x01, 0x20};
                 uint8_t data[2] = {0xAB, 0xCD};
                 return Status(ovVidHidCls_I2C_Write(0xA0, 2, sub, 2, data));
               },
           .outcome = "S_OK",
           .trace = {VxSet({0x05, 0xAB, 0xCD, 0x20, 0x01, 0xA0, 0x11})}},
          {.name = "EEPROM piece of 32 bytes: refused, nothing sent",
           .device = "uvc-vx",
           .run =
               [] {
                 uint8_t sub[2] = {0x00, 0x00};
                 Bytes data = Counting(0x40, 32);
                 return Status(ovVidHidCls_I2C_Write(0xA0, 2, sub, 32, data.data()));
               },
           .outcome = "E_FAIL"},
          {.name = "custom write 01: select the register, then write it",
           .device = "uvc-vx",
           .run =
               [] {
                 CustomCmdBuffer command;
                 command.Code = 0x01;
                 // Operands hold register and value high byte first, so each pair is turned round
                 // on the wire: 12 34 becomes 34 12, and 56 78 becomes 78 56.
                 const Bytes operands = {0x12, 0x34, 0x56, 0x78};
                 std::copy(operands.begin(), operands.end(), command.Operands);
                 return Status(ovVidHidCls_Custom_CMD_Write(0, &command));
               },
           .outcome = "S_OK",
           .trace = {VxSet({0x01, 0x34, 0x12}), VxSet({0x03, 0x78, 0x56})}},
          {.name = "custom read 0xEE: four bytes through the bridge memory protocol",
           .device = "uvc-vx",
           .setup = EepromHolds(0x0010, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5}),
           .run =
               [] {
                 CustomCmdBuffer command;
                 command.Code = 0xEE;
                 // A filler that is neither data nor zero: the expected outcome has zeros behind
                 // the four bytes read, so leftovers of the request would show up as 77.
                 std::fill(std::begin(command.Operands), std::end(command.Operands), 0x77);
                 // The address, high byte first, and then the count. Four bytes cost four separate
                 // reads with a mode query before each, sixteen trace lines in all.
                 command.Operands[0] = 0x00;
                 command.Operands[1] = 0x10;
                 command.Operands[2] = 0x04;
                 const HResult result = ovVidHidCls_Custom_CMD_Read(0, &command);
                 return Status(result) + Hex(command.Operands);
               },
           .outcome = "S_OK" + Hex(Padded({0xA1, 0xA2, 0xA3, 0xA4}, 32)),
           .trace = Join({MemReadByte(1, 0x0010, 0xA1, 0xA2), MemReadByte(1, 0x0011, 0xA2, 0xA3),
                          MemReadByte(1, 0x0012, 0xA3, 0xA4), MemReadByte(1, 0x0013, 0xA4, 0xA5)})},
          {.name = "ZEKTA custom read: the command block, then the data block",
           .device = "uvc-zekta",
           .setup =
               [](emu::Chip& chip) {
                 // The data sits at 0xEE40 because the command code 0xEE supplies the high address
                 // byte and the first operand, 0x40, the low one. The second operand is the count,
                 // 8; the reply block is 256 bytes, of which 8 carry data here.
                 for (uint8_t i = 0; i < 8; ++i)
                   chip.registers().WriteByte(static_cast<uint16_t>(0xEE40 + i), 0x30 + i);
               },
           .run =
               [] {
                 CustomCmdBuffer command;
                 command.Code = 0xEE;
                 command.Operands[0] = 0x40;
                 command.Operands[1] = 0x08;
                 const HResult result = ovVidHidCls_Custom_CMD_Read(0, &command);
                 return Status(result) + Hex(command.Operands);
               },
           .outcome = "S_OK" + Hex(Padded(Counting(0x30, 8), 32)),
           .trace = {Line("c66d125b", "set", 0x01,
                          Padded({0xD4, 0x00, 0x00, 0xD0, 0x00, 0x08, 0x00, 0xEE, 0x01, 0x00, 0x40,
                                  0x00, 0x00, 0x00, 0x08},
                                 30)),
                     Line("c66d125b", "get", 0x02, Padded(Counting(0x30, 8), 256))}},
          {.name = "ZEKTA register read: the unit has none",
           .device = "uvc-zekta",
           .run =
               [] {
                 uint32_t value = 0;
                 return Status(ovVidHidCls_RegRead(0x0005, 1, &value));
               },
           .outcome = "E_FAIL"},
      };
  Check(cases);
}

TEST_F(VxWireTest, MemoryReadInMode2PutsTheCommandInByte1) {
  Attach({"uvc-vx"});
  // The mode belongs to the attached unit, so it is set after Attach. The library learns it from
  // the reply to its 07 07 query and must then change the byte order of the request.
  session().devices()[0]->uvc()->vx()->set_mode(2);
  // Five bytes for a read of four, since the last reply also carries the byte after it.
  const Bytes held = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4};
  std::copy(held.begin(), held.end(), Chip().eeprom().memory().begin() + 0x0010);
  uint8_t out[4] = {};
  // The byte entry points report 1 for success and 0 for failure, unlike the HResult calls in the
  // table above.
  EXPECT_EQ(ovVidHidCls_XuByteRead(0, 0x0010, 4, out), 1);
  EXPECT_EQ(Hex(out), " b0 b1 b2 b3");
  EXPECT_THAT(TakeTrace(),
              ElementsAreArray(
                  Join({MemReadByte(2, 0x0010, 0xB0, 0xB1), MemReadByte(2, 0x0011, 0xB1, 0xB2),
                        MemReadByte(2, 0x0012, 0xB2, 0xB3), MemReadByte(2, 0x0013, 0xB3, 0xB4)})));
}

// A 40-byte write: the three control registers saved and opened, a 32-byte piece and an 8-byte
// piece padded with 0xFF, the length, the commit, and the registers put back.
TEST_F(VxWireTest, MemoryWriteSendsItsPiecesAndRestoresTheRegisters) {
  Attach({"uvc-vx"});
  Chip().registers().WriteByte(0x80, 0x00);  // write protection released, as every writer does
  // Reading a control register takes a set that names it, low address byte first, and a get that
  // returns the bare value without an echo.
  const auto ctl_read = [](uint16_t reg, uint8_t value) {
    return Lines{MemSet({0xF2, static_cast<uint8_t>(reg), static_cast<uint8_t>(reg >> 8)}),
                 MemGet({value})};
  };
  // Writing one takes two sets: 0xF0 names the register, 0xF1 carries the value.
  const auto ctl_write = [](uint16_t reg, uint8_t value) {
    return Lines{MemSet({0xF0, static_cast<uint8_t>(reg), static_cast<uint8_t>(reg >> 8)}),
                 MemSet({0xF1, value, 0x00})};
  };
  Bytes data = Counting(0x60, 40);
  EXPECT_EQ(ovVidHidCls_XuByteWrite(0, 0x0140, 40, data.data()), 1);
  // The write, then its read-back through the memory read (selector 2) before it reports.
  Lines trace = TakeTrace();
  // Three register reads and three writes of two lines each make 12, the data phase adds 5, and
  // putting three registers back adds 6.
  constexpr size_t kWriteLines = 23;
  // Keeps the iterators below within the trace, and makes sure there is a read-back at all; with
  // none, the loop over it would pass without checking anything.
  ASSERT_GT(trace.size(), kWriteLines);
  const Lines read_back(trace.begin() + kWriteLines, trace.end());
  trace.resize(kWriteLines);
  for (const std::string& line : read_back)
    EXPECT_THAT(line, ::testing::HasSubstr(" 02 node=3 "));
  // The order is part of the check: registers are opened as BF76, 0109, 0107 but put back as BF76,
  // 0107, 0109. Opening changes single bits in the last two, keeping the 0x4F bits of 0x0109 while
  // setting 0xA0, and clearing bit 0 of 0x0107. The second piece starts at 0x80 because 0x60 plus
  // 32 is 0x80; the length is decimal 40, so it appears as 28.
  EXPECT_THAT(
      trace,
      ElementsAreArray(Join({
          ctl_read(0xBF76, emu::VxUnit::kUnlockPowerOn),
          ctl_write(0xBF76, 0x20),
          ctl_read(0x0109, emu::VxUnit::kModePowerOn),
          ctl_write(0x0109, (emu::VxUnit::kModePowerOn & 0x4F) | 0xA0),
          ctl_read(0x0107, emu::VxUnit::kLockPowerOn),
          ctl_write(0x0107, emu::VxUnit::kLockPowerOn & 0xFE),
          {MemSet({0x00, 0x40, 0x01}), MemSet(Concat({{0x01}, Counting(0x60, 32)})),
           MemSet(Concat({{0x01}, Counting(0x80, 8)})), MemSet({0x02, 40, 0x00}), MemSet({0x10})},
          ctl_write(0xBF76, emu::VxUnit::kUnlockPowerOn),
          ctl_write(0x0107, emu::VxUnit::kLockPowerOn),
          ctl_write(0x0109, emu::VxUnit::kModePowerOn),
      })));
  const auto memory = Chip().eeprom().memory();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), memory.begin() + 0x0140));
  // Asks the chip itself, so the restoring writes must have taken effect and not merely been sent.
  EXPECT_EQ(Chip().registers().ReadByte(0xBF76), emu::VxUnit::kUnlockPowerOn);
  EXPECT_EQ(Chip().registers().ReadByte(0x0107), emu::VxUnit::kLockPowerOn);
  EXPECT_EQ(Chip().registers().ReadByte(0x0109), emu::VxUnit::kModePowerOn);
}

// A protected EEPROM takes the write and keeps nothing: the read-back tells.
TEST_F(VxWireTest, AMemoryWriteThatIsNotStoredFails) {
  Attach({"uvc-vx"});  // the write protection is set at power-on
  Bytes data = Counting(0x60, 8);
  EXPECT_EQ(ovVidHidCls_XuByteWrite(0, 0x0140, 8, data.data()), 0);
  EXPECT_FALSE(std::equal(data.begin(), data.end(), Chip().eeprom().memory().begin() + 0x0140));
}

// The entry points refuse what the protocol cannot carry, and other devices, without traffic.
TEST_F(VxWireTest, ByteEntryPointsRefuseWhatTheProtocolCannotCarry) {
  // As long as the largest count passed below, so a call that wrongly went ahead would stay inside
  // it.
  uint8_t buf[256] = {};
  Attach({"uvc-vx"});
  EXPECT_EQ(ovVidHidCls_XuByteRead(0, 0x10000, 1, buf), 0);    // past the address space
  EXPECT_EQ(ovVidHidCls_XuByteRead(0, 0xFFFF, 2, buf), 0);     // running past it
  EXPECT_EQ(ovVidHidCls_XuByteWrite(0, 0x0000, 256, buf), 0);  // count wider than a byte
  EXPECT_EQ(ovVidHidCls_XuByteRead(1, 0x0000, 1, buf), 0);     // empty slot
  EXPECT_THAT(TakeTrace(), ::testing::IsEmpty());
  Attach({"uvc"});
  // Address and count are valid here, which leaves the kind of device as the reason for the
  // refusal.
  EXPECT_EQ(ovVidHidCls_XuByteRead(0, 0x0000, 1, buf), 0);
  EXPECT_THAT(TakeTrace(), ::testing::IsEmpty());
}

// A block write is checked by the bridge's CRC-16 of what it received against the host's, and
// commits only on a bridge opened for writing; the block read hands the data back.
TEST_F(VxWireTest, BlockWriteChecksTheBridgeCrcAndReadsBack) {
  Attach({"uvc-vx"}, false);
  Chip().registers().WriteByte(0x80, 0x00);
  // The xub functions take the control itself instead of a device index, so it is borrowed from
  // slot 0.
  auto* control = static_cast<port::KsControl*>(DeviceSlot(0)->Handle);
  // The blocks are 24 bytes long, so block 3 starts at byte 72, where the last memory comparison
  // looks.
  const Bytes data = Counting(0x21, 24);
  EXPECT_EQ(xub_BlockWrite(control, data.data(), 24, 3), kXubCheckFailed);  // still locked
  // Stops the test on failure, because the writes that follow depend on an opened bridge.
  ASSERT_TRUE(xub_PrepareWrite(control));
  EXPECT_EQ(xub_BlockWrite(control, data.data(), 24, 3), kXubOk);
  EXPECT_EQ(xub_AreaWrite(control, 3, data.data(), 24, 0), kXubCheckFailed);
  // The block reads come after this, so they show that reading works with the registers back at
  // their saved values.
  EXPECT_TRUE(xub_RestoreRegs(control));
  Bytes back(24);
  EXPECT_EQ(xub_BlockRead(control, back.data(), 24, 3), kXubOk);
  EXPECT_EQ(back, data);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), Chip().eeprom().memory().begin() + 72));
  EXPECT_EQ(xub_BlockRead(control, back.data(), 33, 0), kXubTransferFailed);
}

// A scripted VX5210 unit whose first set fails: set, 50 ms, set, 5 ms, get.
TEST(VxCustomRead, RepeatsAFailedSetOnceAfter50Ms) {
  ResetLibraryStateForTest();
  // Waits advance this clock instead of taking real time, which lets the event list carry exact
  // milliseconds.
  port::VirtualClock clock;
  port::InstallClock(&clock);
  std::vector<std::string> events;
  int sets = 0;
  testing_support::FakeKsDevice device;
  device.answer = [&](const port::KsPropertyHeader& header, std::span<uint8_t> data) {
    const bool get = (header.flags & port::kKsPropertyGet) != 0;
    // Logged before the answer is filled in, so a get shows the buffer as the host handed it over.
    // The expected 00 00 00 means that the request bytes were cleared first.
    events.push_back(std::to_string(clock.ElapsedUs() / 1000) + (get ? " get" : " set") +
                     Hex(data.first(3)));
    if (get) data[1] = 0x99;
    // The counter moves on sets alone, since a get ends the condition early: the first set fails
    // and the later ones succeed.
    return !get && sets++ == 0 ? port::kErrGenFailure : port::kSOk;
  };
  port::KsRef<port::KsControl> control;
  *control.Out() = new testing_support::FakeKsControl(device);
  CustomCmdBuffer command;
  command.Code = 0x00;
  command.Operands[0] = 0x12;
  command.Operands[1] = 0x34;
  EXPECT_EQ(VxCustomRead(control.get(), &command), 1);
  // The clock is a local variable, so it is taken out again before it goes out of scope.
  port::InstallClock(nullptr);
  EXPECT_THAT(events, ElementsAreArray({"0 set 00 34 12", "50 set 00 34 12", "55 get 00 00 00"}));
  // Byte 1 of the answer has replaced the 0x34 that was sent as the low address byte.
  EXPECT_EQ(command.Operands[1], 0x99);
}

}  // namespace
}  // namespace devlib_test
