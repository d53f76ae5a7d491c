#include "emu/eeprom.h"

#include <algorithm>

namespace emu {

Eeprom::Eeprom(uint32_t size) : memory_(size, 0xFF) {}

bool Eeprom::Write(std::span<const uint8_t> bytes, bool write_protect, uint64_t now_us, bool stop) {
  if (Busy(now_us)) return false;
  // A lone high address byte sets nothing: the part waits for the low byte.
  if (bytes.size() < 2) return true;

  const uint32_t mask = size() - 1;
  const uint32_t address = ((uint32_t{bytes[0]} << 8) | bytes[1]) & mask;
  const auto data = bytes.subspan(2);
  if (data.empty() || !stop) {
    pointer_ = address;
    return true;
  }

  const uint32_t page = address & ~(kPageSize - 1);
  const uint32_t offset = address & (kPageSize - 1);
  for (size_t i = 0; i < data.size(); ++i) {
    const uint32_t at = page + ((offset + i) & (kPageSize - 1));
    if (!write_protect) memory_[at] = data[i];
  }
  pointer_ = page + ((offset + data.size()) & (kPageSize - 1));
  if (!write_protect) {
    busy_until_us_ = now_us + kWriteCycleUs;
    if (stuck_) stuck_busy_ = true;
  }
  return true;
}

bool Eeprom::Read(std::span<uint8_t> out, uint64_t now_us) {
  if (Busy(now_us)) {
    std::fill(out.begin(), out.end(), 0xFF);
    return false;
  }
  for (uint8_t& byte : out) {
    byte = memory_[pointer_];
    pointer_ = (pointer_ + 1) & (size() - 1);
  }
  if (corrupt_reads_ && !out.empty()) out[0] ^= 0x01;
  return true;
}

}  // namespace emu
