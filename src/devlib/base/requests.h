// The request records that the public entry points build, zero-filled, and hand by pointer to
// the dispatch and on to one transport, which fills their data fields in place. They are byte
// records without gaps, multi-byte fields little-endian, so a transport may copy one whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "devlib/base/le_field.h"

namespace devlib {

// Longest sub-address, command and data part of one I2C or SPI step.
inline constexpr size_t kRequestBytes = 64;

struct RegRequest {
  le16 Index;       // register address
  uint8_t Len = 0;  // 1..4
  le32 Value;       // only the Len low bytes are significant
};

// Flags bit 0: a sub-address is present; the other bits come from the I2C address-mode table.
inline constexpr uint16_t kI2cFlagSubAddr = 0x01;

struct I2cRequest {
  le16 Flags;
  le16 DevAddr;  // 8-bit address (write form) in the low byte
  uint8_t SubAddr[kRequestBytes]{};
  uint8_t SubAddrLen = 0;
  uint8_t Data[kRequestBytes]{};
  uint8_t DataLen = 0;
};

// One step of an SPI flash command transaction.
struct SpiCmdRequest {
  uint8_t EndFlag = 0;  // 1: chip select is released after this step
  le32 Target;          // only the low byte is used
  uint8_t Cmd[kRequestBytes]{};
  uint8_t CmdLen = 0;
  uint8_t Data[kRequestBytes]{};
  uint8_t DataLen = 0;
};

// A custom command: the code, then its operands; a read returns the answer from byte 1 on.
struct CustomCmdBuffer {
  uint8_t Code = 0;
  uint8_t Operands[32]{};
};

// The record as the bytes it is made of.
template <typename Record>
std::span<uint8_t, sizeof(Record)> RecordBytes(Record& record) {
  static_assert(std::is_standard_layout_v<Record> && std::is_trivially_copyable_v<Record>);
  return std::span<uint8_t, sizeof(Record)>(reinterpret_cast<uint8_t*>(&record), sizeof(Record));
}

static_assert(sizeof(le16) == 2 && alignof(le16) == 1);
static_assert(sizeof(le32) == 4 && alignof(le32) == 1);

static_assert(sizeof(RegRequest) == 7);
static_assert(offsetof(RegRequest, Index) == 0);
static_assert(offsetof(RegRequest, Len) == 2);
static_assert(offsetof(RegRequest, Value) == 3);

static_assert(sizeof(I2cRequest) == 134);
static_assert(offsetof(I2cRequest, Flags) == 0);
static_assert(offsetof(I2cRequest, DevAddr) == 2);
static_assert(offsetof(I2cRequest, SubAddr) == 4);
static_assert(offsetof(I2cRequest, SubAddrLen) == 68);
static_assert(offsetof(I2cRequest, Data) == 69);
static_assert(offsetof(I2cRequest, DataLen) == 133);

static_assert(sizeof(SpiCmdRequest) == 135);
static_assert(offsetof(SpiCmdRequest, EndFlag) == 0);
static_assert(offsetof(SpiCmdRequest, Target) == 1);
static_assert(offsetof(SpiCmdRequest, Cmd) == 5);
static_assert(offsetof(SpiCmdRequest, CmdLen) == 69);
static_assert(offsetof(SpiCmdRequest, Data) == 70);
static_assert(offsetof(SpiCmdRequest, DataLen) == 134);

static_assert(sizeof(CustomCmdBuffer) == 33);
static_assert(offsetof(CustomCmdBuffer, Operands) == 1);

}  // namespace devlib
