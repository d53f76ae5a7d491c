/*
 * Reads the boot memory, EEPROM or flash, and writes the EEPROM one byte at a time. Both EEPROM
 * reads go through InPieces, which checks the range and splits it; one then hands each piece to
 * the I2C dispatch, the other to the public I2C entry point. A failed piece ends the read with its
 * status, and the pieces before it stay in the output.
 */
#include "devlib/boot/boot_memory.h"

#include <algorithm>

#include "devlib/core/access_slot.h"
#include "devlib/core/dispatch.h"
#include "devlib/core/entry_points.h"
#include "devlib/storage/sflash.h"

namespace devlib::boot_memory {
namespace {

// Small enough for the I2C request of every transport that serves a generation-1 EEPROM.
constexpr size_t kEepromPiece = 16;

bool InEeprom(uint32_t address, size_t count) {
  // Subtracting after the address check avoids the wrap that address + count could have: at
  // 0xFFF0, 16 bytes fit and 17 do not.
  return address <= kEepromSpace && count <= kEepromSpace - address;
}

// The word address as the public I2C calls want it: a generation-1 chip turns the two bytes
// round on the way out, so it is handed over low byte first.
std::array<uint8_t, 2> EntrySubAddress(int index, uint32_t address) {
  const auto high = static_cast<uint8_t>(address >> 8);
  const auto low = static_cast<uint8_t>(address);
  const DeviceEntry* slot = DeviceSlot(index);
  // Address 0x1234 becomes 34 12 for generation 1 and 12 34 otherwise, also when the index has no
  // slot.
  if (slot != nullptr && slot->ChipGen == 1) return {low, high};
  return {high, low};
}

// Runs piece(address, bytes) over out in pieces the transports can carry.
template <typename Bytes, typename Piece>
HResult InPieces(uint32_t address, std::span<Bytes> bytes, Piece piece) {
  if (!InEeprom(address, bytes.size())) return E_FAIL;
  // 40 bytes go as 16, 16 and 8; an empty span makes no transfer and gives S_OK.
  for (size_t done = 0; done < bytes.size(); done += kEepromPiece) {
    const size_t count = std::min(kEepromPiece, bytes.size() - done);
    const HResult status = piece(address + static_cast<uint32_t>(done), bytes.subspan(done, count));
    if (status != S_OK) return status;
  }
  return S_OK;
}

}  // namespace

// On failure *flash is left as it was.
HResult ReadBootSource(int index, bool* flash) {
  uint32_t status = 0;
  const HResult result = ovVidHidCls_Dev_RegRead(index, kRegBootSource, 1, &status);
  if (result != S_OK) return result;
  *flash = (status & kBootFromFlash) != 0;
  return S_OK;
}

bool BootsFromFlash(int index) {
  bool flash = false;
  return ReadBootSource(index, &flash) == S_OK && flash;
}

void PrepareEeprom(int index) {
  uint32_t mode = 0;
  // With no value read, a write would clear the register's other bits too, so it is skipped.
  if (ovVidHidCls_Dev_RegRead(index, kRegBusMode, 1, &mode) != S_OK) return;
  // The other bits of the low byte go back as read: 0x07 becomes 0x03.
  mode &= 0xFF & ~kBusModeEepromBit;
  ovVidHidCls_Dev_RegWrite(index, kRegBusMode, 1, &mode);
}

HResult DispatchEepromRead(int index, uint32_t address, std::span<uint8_t> out) {
  return InPieces(address, out, [index](uint32_t at, std::span<uint8_t> piece) {
    return RunOnSlot(index, kMutexWaitMs, CurrentDevice::kSet, [&](DeviceEntry& slot) {
      I2cRequest request;
      request.Flags = kI2cFlagSubAddr;
      request.DevAddr = kEepromAddr;
      // This path bypasses the entry points and their generation-1 swap, so the high byte goes
      // first for every chip.
      request.SubAddr[0] = static_cast<uint8_t>(at >> 8);
      request.SubAddr[1] = static_cast<uint8_t>(at);
      request.SubAddrLen = 2;
      request.DataLen = static_cast<uint8_t>(piece.size());
      if (!DispatchI2cRead(slot.Handle, &request)) return false;
      std::copy_n(request.Data, piece.size(), piece.begin());
      return true;
    });
  });
}

HResult EepromRead(int index, uint32_t address, std::span<uint8_t> out) {
  return InPieces(address, out, [index](uint32_t at, std::span<uint8_t> piece) {
    std::array<uint8_t, 2> sub = EntrySubAddress(index, at);
    return ovVidHidCls_Dev_I2C_Read(index, kEepromAddr, 2, sub.data(),
                                    static_cast<uint8_t>(piece.size()), piece.data());
  });
}

HResult EepromWriteByte(int index, uint32_t address, uint8_t value) {
  // Only the low 16 bits reach the sub-address, so without this check 0x10000 would write to
  // address 0.
  if (!InEeprom(address, 1)) return E_FAIL;
  std::array<uint8_t, 2> sub = EntrySubAddress(index, address);
  return ovVidHidCls_Dev_I2C_Write(index, kEepromAddr, 2, sub.data(), 1, &value);
}

HResult FlashRead(int index, uint32_t address, std::span<uint8_t> out) {
  // Only a result of 1 counts as success.
  return sflash_Dev_Read(index, address, static_cast<uint32_t>(out.size()), out.data()) == 1
             ? S_OK
             : E_FAIL;
}

}  // namespace devlib::boot_memory
