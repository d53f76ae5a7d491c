#include "emu/registers.h"

#include <gtest/gtest.h>

namespace emu {
namespace {

TEST(Registers, PowerOnStateAndTheChipsOwnRegisters) {
  Registers regs(Registers::PowerOn{0xB7, true, 0x32});
  EXPECT_EQ(regs.Read(0x0000, 4), 0x000000B7u);
  EXPECT_EQ(regs.ReadByte(0x0005), 0x80);
  EXPECT_EQ(regs.ReadByte(0x0006), 0x00);
  EXPECT_EQ(regs.ReadByte(0x000A), 0x32);
  EXPECT_EQ(regs.ReadByte(0x000C), 0x00);
  EXPECT_EQ(regs.ReadByte(0x0080), 0x80);
  EXPECT_EQ(regs.ReadByte(0x0084), 0x80);
  EXPECT_TRUE(regs.WriteProtectPin());

  // Chip id, version and GPIO levels are read-only; in 0x05 only bits 7 and 4 are the chip's.
  regs.Write(0x0000, 4, 0xFFFFFFFF);
  regs.WriteByte(0x000A, 0x00);
  regs.WriteByte(0x0084, 0x00);
  regs.WriteByte(0x0005, 0x10);
  EXPECT_EQ(regs.Read(0x0000, 4), 0x000000B7u);
  EXPECT_EQ(regs.ReadByte(0x000A), 0x32);
  EXPECT_EQ(regs.ReadByte(0x0005), 0x80);
  regs.SetI2cNack(true);
  regs.WriteByte(0x0005, 0x01);
  EXPECT_EQ(regs.ReadByte(0x0005), 0x91);

  // GPIO levels follow the outputs; everything else is storage, 16-bit index, low byte first.
  regs.WriteByte(0x0080, 0x05);
  EXPECT_EQ(regs.ReadByte(0x0084), 0x05);
  EXPECT_FALSE(regs.WriteProtectPin());
  regs.Write(0x3FE0, 3, 0x00C0FFEE);
  EXPECT_EQ(regs.Read(0x3FE0, 4), 0x00C0FFEEu);
  regs.Write(0xFFFF, 2, 0xBBAA);  // wraps to 0x0000, which is read-only
  EXPECT_EQ(regs.ReadByte(0xFFFF), 0xAA);
  EXPECT_EQ(regs.ReadByte(0x0000), 0xB7);
}

}  // namespace
}  // namespace emu
