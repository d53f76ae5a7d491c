// The ZEKTA unit: a 30-byte command block on selector 1 and a 256-byte data block on selector 2,
// read after a read command and written before a write command.
#include <algorithm>
#include <array>
#include <span>

#include "devlib/base/library_state.h"
#include "devlib/base/log.h"
#include "devlib/base/xu_variants.h"
#include "devlib/transport/vidxu.h"
#include "devlib/transport/vidxu_vx.h"

namespace devlib {
namespace {

constexpr uint8_t kCommandBlock = 1;
constexpr uint8_t kDataBlock = 2;
constexpr size_t kCommandBytes = 30;
constexpr size_t kDataBytes = 256;
constexpr uint8_t kRead = 0xD0;
constexpr uint8_t kWrite = 0xD1;
// 32 bytes, the size of the record's data array. This check is what keeps the copies between that
// array and the 256-byte data block in range.
constexpr size_t kMaxCount = sizeof(ZektaCmdRecord::Data);
// A write's data starts at buffer byte 3: operands 2..31.
constexpr size_t kMaxWriteCount = sizeof(CustomCmdBuffer::Operands) - 2;

constexpr const XuVariantInfo& kUnit = kXuVariants[2];

// Address and Zero change places here: the record holds Address before Zero, the block wants Zero
// in byte 9 and Address in byte 10. A read of 4 bytes at address 0x20 has 0xD0 in byte 3, 0x20 in
// byte 10 and 4 in byte 14. Bytes not set here stay zero.
std::array<uint8_t, kCommandBytes> CommandBlock(const ZektaCmdRecord& record, uint8_t direction) {
  std::array<uint8_t, kCommandBytes> block{};
  block[0] = 0xD4;
  block[3] = direction;
  block[5] = 0x08;
  block[7] = record.Class;
  block[8] = record.One;
  block[9] = record.Zero;
  block[10] = record.Address;
  block[14] = record.Count;
  return block;
}

// Viewing the record as bytes works because its members are all bytes and its size is asserted as
// 37, so there is no padding. It writes 37 log lines whatever the count.
void LogRecord(const char* operation, const ZektaCmdRecord& record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i)
    Log("[%s] ZektaDataBuf[%d]:0x%X", operation, static_cast<int>(i), bytes[i]);
}

// Count is taken over unchecked and Data stays zero. Each caller must check the count against its
// own limit before using it.
ZektaCmdRecord RecordFor(const CustomCmdBuffer& buffer) {
  ZektaCmdRecord record;
  record.Class = buffer.Code;
  record.Address = buffer.Operands[0];
  record.Count = buffer.Operands[1];
  return record;
}

}  // namespace

int vidxu_Zekta_RegRead(void* handle, ZektaCmdRecord* record) {
  if (record == nullptr || record->Count > kMaxCount) return 0;
  std::array<uint8_t, kDataBytes> data{};
  // The command has to go first, since the get that follows only collects what it asked for. If
  // either transfer fails, record->Data keeps its old content.
  if (!xu_KsSet(handle, kUnit.propertySet, XuUnitNode(kUnit), kCommandBlock,
                CommandBlock(*record, kRead)) ||
      !xu_KsGet(handle, kUnit.propertySet, XuUnitNode(kUnit), kDataBlock, data)) {
    Log("vidxu_Zekta_RegRead  Fail");
    return 0;
  }
  // Bytes past Count read as zero, so ZektaCustomRead can copy the whole array. A count of 0 still
  // makes both transfers and returns 1.
  std::fill(std::begin(record->Data), std::end(record->Data), 0);
  std::copy_n(data.begin(), record->Count, record->Data);
  Log("vidxu_Zekta_RegRead OK -> 0x%X", record->Data[0]);
  return 1;
}

int vidxu_Zekta_RegWrite(void* handle, ZektaCmdRecord* record) {
  if (record == nullptr || record->Count > kMaxCount) return 0;
  std::array<uint8_t, kDataBytes> data{};
  // The block is sent at its full 256 bytes, with zeros after the first Count.
  std::copy_n(record->Data, record->Count, data.begin());
  // The data block's own result is not examined: the command that follows says whether the
  // write happened.
  xu_KsSet(handle, kUnit.propertySet, XuUnitNode(kUnit), kDataBlock, data);
  if (!xu_KsSet(handle, kUnit.propertySet, XuUnitNode(kUnit), kCommandBlock,
                CommandBlock(*record, kWrite))) {
    Log("vidxu_Zekta_RegRead  Fail");
    return 0;
  }
  return 1;
}

int ZektaCustomRead(void* handle, CustomCmdBuffer* buffer) {
  ZektaCmdRecord record = RecordFor(*buffer);
  if (record.Count > kMaxCount) return 0;
  LogRecord("vidxu_Custom_CMD_Read", record);
  if (!vidxu_Zekta_RegRead(handle, &record)) return 0;
  // All 32 operands are replaced, including the address and count in operands 0 and 1. A caller
  // that repeats the read must fill them in again.
  std::copy(std::begin(record.Data), std::end(record.Data), buffer->Operands);
  return 1;
}

int ZektaCustomWrite(void* handle, CustomCmdBuffer* buffer) {
  ZektaCmdRecord record = RecordFor(*buffer);
  // The data cannot reach past the buffer.
  if (record.Count > kMaxWriteCount) return 0;
  // The count limit here is 30, not 32, because address and count take the first two operands.
  std::copy_n(buffer->Operands + 2, record.Count, record.Data);
  LogRecord("vidxu_Custom_CMD_Write", record);
  return vidxu_Zekta_RegWrite(handle, &record);
}

}  // namespace devlib
