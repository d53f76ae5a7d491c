#include "emu/spi_flash.h"

#include <algorithm>

namespace emu {
namespace {

bool TakesAddress(uint8_t opcode) {
  switch (opcode) {
    case kFlashRead:
    case kFlashFastRead:
    case kFlashPageProgram:
    case kFlashSectorErase:
    case kFlashBlockErase:
      return true;
    default:
      return false;
  }
}

}  // namespace

SpiFlash::SpiFlash(uint32_t jedec_id, uint32_t capacity, uint32_t page_size)
    : memory_(capacity, 0xFF), jedec_id_(jedec_id), page_size_(page_size) {}

void SpiFlash::Transfer(std::span<const uint8_t> mosi, std::span<uint8_t> miso, uint64_t now_us) {
  data_seen_in_transfer_ = false;
  for (size_t i = 0; i < mosi.size(); ++i) {
    const uint8_t out = Clock(mosi[i], now_us);
    if (i < miso.size()) miso[i] = out;
  }
}

void SpiFlash::Read(std::span<uint8_t> out, uint64_t now_us) {
  data_seen_in_transfer_ = false;
  for (uint8_t& byte : out)
    byte = Clock(0x00, now_us);
}

uint8_t SpiFlash::Status(uint64_t now_us) {
  Settle(now_us);
  return static_cast<uint8_t>(status_ | (Busy(now_us) ? kFlashStatusBusy : 0));
}

void SpiFlash::Settle(uint64_t now_us) {
  if (clear_wel_when_done_ && !Busy(now_us)) {
    status_ &= static_cast<uint8_t>(~kFlashStatusWel);
    clear_wel_when_done_ = false;
  }
}

void SpiFlash::StartBusy(uint64_t now_us, uint64_t duration_us) {
  busy_until_us_ = now_us + duration_us;
  clear_wel_when_done_ = true;
  if (stuck_) stuck_busy_ = true;
}

uint8_t SpiFlash::ArrayByte() {
  uint8_t byte = memory_[address_ & (capacity() - 1)];
  ++address_;
  if (corrupt_reads_ && !data_seen_in_transfer_) byte ^= 0x01;
  data_seen_in_transfer_ = true;
  return byte;
}

uint8_t SpiFlash::Clock(uint8_t mosi, uint64_t now_us) {
  Settle(now_us);
  if (!selected_) {
    selected_ = true;
    count_ = 0;
  }
  const uint32_t pos = count_++;
  if (pos == 0) {
    opcode_ = mosi;
    // A busy part answers only its status register.
    accepted_ = !Busy(now_us) || mosi == kFlashReadStatus;
    address_ = 0;
    status_given_ = false;
    if (opcode_ == kFlashPageProgram) page_latch_.assign(page_size_, 0xFF);
    return 0xFF;
  }
  if (!accepted_) return 0xFF;

  if (TakesAddress(opcode_) && pos <= 3) {
    address_ = (address_ << 8) | mosi;
    return 0xFF;
  }
  switch (opcode_) {
    case kFlashReadStatus:
      return Status(now_us);
    case kFlashReadId:
      return static_cast<uint8_t>(jedec_id_ >> (8 * (2 - (pos - 1) % 3)));
    case kFlashRead:
      return ArrayByte();
    case kFlashFastRead:
      return pos == 4 ? 0xFF : ArrayByte();  // one dummy byte first
    case kFlashPageProgram:
      // Data past the end of the page wraps to its start, overwriting what came first.
      page_latch_[(address_ + pos - 4) & (page_size_ - 1)] = mosi;
      return 0xFF;
    case kFlashWriteStatus:
      if (pos == 1) {
        new_status_ = mosi;
        status_given_ = true;
      }
      return 0xFF;
    default:
      return 0xFF;
  }
}

void SpiFlash::Erase(uint32_t address, uint32_t size) {
  size = std::min(size, capacity());
  const uint32_t start = address & (capacity() - 1) & ~(size - 1);
  std::fill_n(memory_.begin() + start, size, 0xFF);
}

void SpiFlash::Deselect(uint64_t now_us) {
  if (!selected_) return;
  selected_ = false;
  Settle(now_us);
  if (!accepted_) return;
  const bool full_address = count_ >= 4;
  // Commands that may not run leave the latch set: the instruction was never executed.
  switch (opcode_) {
    case kFlashWriteEnable:
      status_ |= kFlashStatusWel;
      break;
    case kFlashWriteDisable:
      status_ &= static_cast<uint8_t>(~kFlashStatusWel);
      break;
    case kFlashWriteStatus:
      if (!Enabled() || !status_given_) break;
      status_ = static_cast<uint8_t>((status_ & 0x03) | (new_status_ & 0xFC));
      StartBusy(now_us, kWriteStatusUs);
      break;
    case kFlashPageProgram: {
      if (!Enabled() || count_ <= 4 || Protected()) break;
      const uint32_t page = address_ & (capacity() - 1) & ~(page_size_ - 1);
      for (uint32_t i = 0; i < page_size_; ++i)
        memory_[page + i] &= page_latch_[i];
      StartBusy(now_us, kPageProgramUs);
      break;
    }
    case kFlashSectorErase:
      if (!Enabled() || !full_address || Protected()) break;
      Erase(address_, kSectorSize);
      StartBusy(now_us, kSectorEraseUs);
      break;
    case kFlashBlockErase:
      if (!Enabled() || !full_address || Protected()) break;
      Erase(address_, kBlockSize);
      StartBusy(now_us, kBlockEraseUs);
      break;
    case kFlashChipErase:
    case kFlashChipEraseAlt:
      if (!Enabled() || Protected()) break;
      Erase(0, capacity());
      StartBusy(now_us, kChipEraseBaseUs + uint64_t{capacity()} / 1024 * 500);
      break;
    default:
      break;
  }
}

}  // namespace emu
