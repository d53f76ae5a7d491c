// A 24Cxx-style serial EEPROM as seen from the I2C bus: a two-byte word address, 32-byte pages
// that wrap, and a write cycle during which the part acknowledges nothing. Time comes in from the
// caller (microseconds of device time), so the part itself keeps no clock.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace emu {

class Eeprom {
 public:
  static constexpr uint32_t kPageSize = 32;
  static constexpr uint64_t kWriteCycleUs = 5000;

  // size: a power of two, 4 to 64 KiB; powers up erased.
  explicit Eeprom(uint32_t size);

  // One write transaction: word address bytes, then data. With stop, data bytes start a write
  // cycle; without (a repeated start follows, as in a random read) only the address is taken.
  // While the write-protect pin is high the part acknowledges and stores nothing.
  // Returns false when the part does not acknowledge (it is in its write cycle).
  bool Write(std::span<const uint8_t> bytes, bool write_protect, uint64_t now_us, bool stop = true);
  // A current-address read; the address runs on through the whole memory. Unacknowledged: false,
  // and out is left as the bus floats (0xFF).
  bool Read(std::span<uint8_t> out, uint64_t now_us);

  bool Busy(uint64_t now_us) const { return stuck_busy_ || now_us < busy_until_us_; }

  // The first write cycle that starts never ends.
  void SetStuck(bool stuck) { stuck_ = stuck; }
  // Every read hands back its first byte with bit 0 flipped.
  void SetCorruptReads(bool corrupt) { corrupt_reads_ = corrupt; }

  std::span<uint8_t> memory() { return memory_; }
  std::span<const uint8_t> memory() const { return memory_; }
  uint32_t size() const { return static_cast<uint32_t>(memory_.size()); }

 private:
  std::vector<uint8_t> memory_;
  uint32_t pointer_ = 0;
  uint64_t busy_until_us_ = 0;
  bool stuck_ = false;
  bool stuck_busy_ = false;
  bool corrupt_reads_ = false;
};

}  // namespace emu
