/*
 * Gives access to the chip's registers through two selectors: a command on selector 1 names the
 * operation, a 16-bit index and a count, and selector 2 carries the bytes. A write takes its bytes
 * from the data block set last, so that set must come before the command. A read leaves a snapshot
 * that each later get returns until another read replaces it.
 */
#include "emu/zekta_unit.h"

#include <algorithm>

namespace emu {
namespace {

constexpr uint8_t kCommandSelector = 1;
constexpr uint8_t kDataSelector = 2;
constexpr uint8_t kMagic = 0xD4;
constexpr uint8_t kRead = 0xD0;
constexpr uint8_t kWrite = 0xD1;
constexpr uint8_t kMaxCount = 32;

}  // namespace

bool ZektaUnit::Set(uint8_t selector, std::span<const uint8_t> data) {
  if (selector == kDataSelector) {
    if (data.size() != kDataBytes) return false;
    std::copy(data.begin(), data.end(), written_.begin());
    return true;
  }
  if (selector != kCommandSelector || data.size() != kCommandBytes || data[0] != kMagic)
    return false;
  // Bytes 0x12 and 0x34 give index 0x1234; index + i is cut to 16 bits, so 0xFFFF is followed by
  // 0x0000.
  const auto index = static_cast<uint16_t>(data[7] << 8 | data[10]);
  const uint8_t count = data[14];
  if (count > kMaxCount) return false;
  if (data[3] == kRead) {
    read_.emplace();
    // Bytes past the count stay 0 in the block handed back.
    read_->fill(0);
    for (uint8_t i = 0; i < count; ++i)
      (*read_)[i] = chip_.registers().ReadByte(static_cast<uint16_t>(index + i));
    return true;
  }
  if (data[3] == kWrite) {
    for (uint8_t i = 0; i < count; ++i)
      chip_.registers().WriteByte(static_cast<uint16_t>(index + i), written_[i]);
    return true;
  }
  return false;
}

bool ZektaUnit::Get(uint8_t selector, std::span<uint8_t> data) {
  if (selector != kDataSelector || data.size() != kDataBytes || !read_) return false;
  std::copy(read_->begin(), read_->end(), data.begin());
  return true;
}

}  // namespace emu
