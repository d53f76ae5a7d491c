#include "fwjob/fw_eeprom.h"

#include <algorithm>
#include <array>

#include "devlib/ovvidhidcls.h"
#include "fwjob/eeprom_layout.h"
#include "fwjob/job_device.h"
#include "fwjob/progress.h"
#include "platform/tick_timer.h"

namespace fwjob {

using devlib::E_FAIL;
using devlib::HResult;

namespace {

constexpr unsigned kMaxSubLen = 2;

bool ValidTransfer(uint8_t subLen, uint8_t count, const void* data, unsigned maxCount) {
  return subLen <= kMaxSubLen && count <= maxCount && (count == 0 || data != nullptr);
}

// Repeats op until it succeeds or the retry time is over; a tick count that runs backwards
// restarts the reference without counting, so a wrap never cuts the retries short.
template <typename Op>
bool Retry(Op op) {
  port::TickTimer timer;
  while (!timer.Reached(kEepromRetryMs)) {
    if (op() >= 0) return true;
  }
  return false;
}

}  // namespace

HResult FwEeprom_Read(uint8_t devAddr, uint8_t subLen, uint16_t offset, uint8_t count,
                      uint8_t* dest) {
  if (!ValidTransfer(subLen, count, dest, kEepromMaxReadBytes)) return E_FAIL;
  std::array<uint8_t, kMaxSubLen> sub{static_cast<uint8_t>(offset >> 8),
                                      static_cast<uint8_t>(offset & 0xFF)};
  return devlib::ovVidHidCls_Dev_I2C_ReadDirect(fwjob_DeviceIndex(), devAddr, subLen, sub.data(),
                                                count, dest);
}

HResult FwEeprom_Write(uint8_t devAddr, uint8_t subLen, uint16_t offset, uint8_t count,
                       const uint8_t* source) {
  if (!ValidTransfer(subLen, count, source, kEepromMaxWriteBytes)) return E_FAIL;
  std::array<uint8_t, 128> buffer{};
  buffer[0] = static_cast<uint8_t>(offset >> 8);
  buffer[1] = static_cast<uint8_t>(offset & 0xFF);
  std::copy_n(source, count, buffer.begin() + 2);
  const auto length = static_cast<uint8_t>(count + subLen);

  return devlib::ovVidHidCls_Dev_I2C_WriteRaw(fwjob_DeviceIndex(), devAddr, length, buffer.data());
}

bool FwEeprom_ReadRetry(uint8_t devAddr, uint8_t subLen, uint16_t offset, uint8_t count,
                        uint8_t* dest) {
  // A request that no device could ever accept is not worth 3000 ms of retries.
  if (!ValidTransfer(subLen, count, dest, kEepromMaxReadBytes)) return false;
  return Retry([&] { return FwEeprom_Read(devAddr, subLen, offset, count, dest); });
}

bool FwEeprom_WriteRetry(uint8_t devAddr, uint8_t subLen, uint16_t offset, uint8_t count,
                         const uint8_t* source) {
  if (!ValidTransfer(subLen, count, source, kEepromMaxWriteBytes)) return false;
  return Retry([&] { return FwEeprom_Write(devAddr, subLen, offset, count, source); });
}

bool FwEeprom_ReadBootHeader(BootHeader* header) {
  std::array<uint8_t, BootHeader::kSize> bytes{};
  if (!FwEeprom_ReadRetry(kEepromDevAddr, kEepromSubAddrLen, 0, bytes.size(), bytes.data()))
    return false;
  *header = BootHeader::FromBytes(bytes);
  return true;
}

bool FwEeprom_GetActivePage(uint8_t* page) {
  BootHeader header;
  if (page == nullptr || !FwEeprom_ReadBootHeader(&header)) return false;
  *page = header.pageSelector != BootHeader::kPage0Selector ? 1 : 0;
  return true;
}

bool FwEeprom_SetActivePage(uint8_t layout, uint8_t page) {
  // Checked before any transfer: a refused request costs no device time.
  const EepromLayout* chosen = FindEepromLayout(layout);
  if (chosen == nullptr || !chosen->TwoPages() || page > 1) return false;

  std::array<uint8_t, BootHeader::kSize> bytes{};
  if (!FwEeprom_ReadRetry(kEepromDevAddr, kEepromSubAddrLen, 0, bytes.size(), bytes.data()))
    return false;
  BootHeader header = BootHeader::FromBytes(bytes);
  header.pageSelector = page == 1 ? chosen->page1Selector : BootHeader::kPage0Selector;
  bytes = header.Bytes();
  return FwEeprom_WriteRetry(kEepromDevAddr, kEepromSubAddrLen, 0, bytes.size(), bytes.data());
}

namespace {

// The word address is 16 bits: a range past it would wrap onto the boot header.
constexpr uint32_t kWordAddressSpace = 0x10000;

bool Addressable(uint32_t offset, size_t count) {
  return offset <= kWordAddressSpace && count <= kWordAddressSpace - offset;
}

// Runs piece(offset, done, length) over the range; posts posCode(done + 32) after full pieces.
// The first piece is firstPiece bytes long; with kToPageEnd, no piece crosses a 32-byte
// boundary, where the part's write page wraps.
inline constexpr size_t kToPageEnd = 0;

template <typename Piece>
bool ForEachPiece(uint32_t offset, size_t count, uint16_t posCode, Piece piece,
                  size_t firstPiece = kToPageEnd) {
  if (!Addressable(offset, count)) return false;
  for (size_t done = 0; done < count;) {
    const size_t limit = done == 0 && firstPiece != kToPageEnd
                             ? firstPiece
                             : kEepromPieceBytes - (offset + done) % kEepromPieceBytes;
    const auto length = static_cast<uint8_t>(std::min(limit, count - done));
    if (!piece(static_cast<uint16_t>(offset + done), done, length)) return false;
    done += length;
    if (length == kEepromPieceBytes && posCode != kNoProgress)
      fwjob_PostProgress(posCode, static_cast<int32_t>(done));
  }
  return true;
}

}  // namespace

bool FwEeprom_WritePieces(uint32_t offset, std::span<const uint8_t> data, uint16_t posCode) {
  return ForEachPiece(offset, data.size(), posCode, [&](uint16_t at, size_t done, uint8_t length) {
    return FwEeprom_WriteRetry(kEepromDevAddr, kEepromSubAddrLen, at, length, data.data() + done);
  });
}

bool FwEeprom_ReadPieces(uint32_t offset, std::span<uint8_t> dest, uint16_t posCode) {
  // A read goes on across page boundaries: its pieces count from the start of the range.
  return ForEachPiece(
      offset, dest.size(), posCode,
      [&](uint16_t at, size_t done, uint8_t length) {
        return FwEeprom_ReadRetry(kEepromDevAddr, kEepromSubAddrLen, at, length,
                                  dest.data() + done);
      },
      kEepromPieceBytes);
}

bool FwEeprom_ComparePieces(uint32_t offset, std::span<const uint8_t> expected, uint16_t posCode,
                            uint32_t* differing, size_t firstPiece) {
  if (differing == nullptr || firstPiece == 0 || firstPiece > kEepromPieceBytes) return false;
  return ForEachPiece(
      offset, expected.size(), posCode,
      [&](uint16_t at, size_t done, uint8_t length) {
        std::array<uint8_t, kEepromPieceBytes> back{};
        if (!FwEeprom_ReadRetry(kEepromDevAddr, kEepromSubAddrLen, at, length, back.data()))
          return false;
        for (uint8_t i = 0; i < length; ++i)
          if (back[i] != expected[done + i]) ++*differing;
        return true;
      },
      firstPiece);
}

}  // namespace fwjob
