// An SPI NOR flash as seen from the bridge's SPI master, byte by byte while chip select is low.
// Programs and erases start when chip select goes high, as on real parts, so a command split over
// several transfers behaves like one. Time comes in from the caller (microseconds of device time).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace emu {

inline constexpr uint8_t kFlashWriteStatus = 0x01;
inline constexpr uint8_t kFlashPageProgram = 0x02;
inline constexpr uint8_t kFlashRead = 0x03;
inline constexpr uint8_t kFlashWriteDisable = 0x04;
inline constexpr uint8_t kFlashReadStatus = 0x05;
inline constexpr uint8_t kFlashWriteEnable = 0x06;
inline constexpr uint8_t kFlashFastRead = 0x0B;
inline constexpr uint8_t kFlashSectorErase = 0x20;
inline constexpr uint8_t kFlashChipEraseAlt = 0x60;
inline constexpr uint8_t kFlashReadId = 0x9F;
inline constexpr uint8_t kFlashChipErase = 0xC7;
inline constexpr uint8_t kFlashBlockErase = 0xD8;

inline constexpr uint8_t kFlashStatusBusy = 0x01;
inline constexpr uint8_t kFlashStatusWel = 0x02;
inline constexpr uint8_t kFlashStatusBp = 0x0C;  // either bit protects the whole array
inline constexpr uint8_t kFlashStatusKept = 0xFC;

class SpiFlash {
 public:
  static constexpr uint32_t kSectorSize = 4096;
  static constexpr uint32_t kBlockSize = 65536;
  static constexpr uint64_t kWriteStatusUs = 10'000;
  static constexpr uint64_t kPageProgramUs = 700;
  static constexpr uint64_t kSectorEraseUs = 45'000;
  static constexpr uint64_t kBlockEraseUs = 400'000;
  // Plus 0.5 ms per KiB, so even a 4 MiB part erases within a 3 s poll.
  static constexpr uint64_t kChipEraseBaseUs = 200'000;

  // capacity and page_size: powers of two. Powers up erased and block-protected.
  SpiFlash(uint32_t jedec_id, uint32_t capacity, uint32_t page_size);

  // Bytes the master drives while chip select is low (the first selects the part); what the
  // flash drives back goes to miso when it is not empty (it must then be as long as mosi).
  void Transfer(std::span<const uint8_t> mosi, std::span<uint8_t> miso, uint64_t now_us);
  void Write(std::span<const uint8_t> bytes, uint64_t now_us) { Transfer(bytes, {}, now_us); }
  // Clocks out.size() dummy bytes and keeps what comes back.
  void Read(std::span<uint8_t> out, uint64_t now_us);
  // Chip select high: the command ends, and a program, erase or status write starts.
  void Deselect(uint64_t now_us);

  uint8_t Status(uint64_t now_us);
  bool Selected() const { return selected_; }

  // Every array read transfer hands back its first data byte with bit 0 flipped.
  void SetCorruptReads(bool corrupt) { corrupt_reads_ = corrupt; }
  // The first program, erase or status write that starts never ends: the part stays busy.
  void SetStuck(bool stuck) { stuck_ = stuck; }

  // The status bits a power cycle keeps (block protection and the rest of bits 2..7).
  uint8_t StoredStatus() const { return status_ & kFlashStatusKept; }
  void RestoreStatus(uint8_t stored) { status_ = stored & kFlashStatusKept; }

  std::span<uint8_t> memory() { return memory_; }
  std::span<const uint8_t> memory() const { return memory_; }
  uint32_t jedec_id() const { return jedec_id_; }
  uint32_t capacity() const { return static_cast<uint32_t>(memory_.size()); }
  uint32_t page_size() const { return page_size_; }

 private:
  uint8_t Clock(uint8_t mosi, uint64_t now_us);
  // Ends a finished program or erase: the busy bit is computed, the latch drops here.
  void Settle(uint64_t now_us);
  bool Busy(uint64_t now_us) const { return stuck_busy_ || now_us < busy_until_us_; }
  bool Protected() const { return (status_ & kFlashStatusBp) != 0; }
  bool Enabled() const { return (status_ & kFlashStatusWel) != 0; }
  void StartBusy(uint64_t now_us, uint64_t duration_us);
  void Erase(uint32_t address, uint32_t size);
  uint8_t ArrayByte();

  std::vector<uint8_t> memory_;
  const uint32_t jedec_id_;
  const uint32_t page_size_;
  uint8_t status_ = kFlashStatusBp;  // bits 1..7; the busy bit comes from busy_until_us_
  uint64_t busy_until_us_ = 0;
  bool clear_wel_when_done_ = false;
  bool corrupt_reads_ = false;
  bool stuck_ = false;
  bool stuck_busy_ = false;

  // The command under way while chip select is low.
  bool selected_ = false;
  bool accepted_ = false;  // false: sent while busy, ignored
  uint8_t opcode_ = 0;
  uint32_t count_ = 0;  // bytes clocked since select, opcode included
  uint32_t address_ = 0;
  uint8_t new_status_ = 0;
  bool status_given_ = false;
  std::vector<uint8_t> page_latch_;
  bool data_seen_in_transfer_ = false;
};

}  // namespace emu
