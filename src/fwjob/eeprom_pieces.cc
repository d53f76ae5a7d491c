#include "fwjob/eeprom_pieces.h"

#include <algorithm>
#include <array>

#include "fwjob/eeprom_layout.h"
#include "fwjob/fw_eeprom.h"
#include "fwjob/progress.h"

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
