// The boot EEPROM moved in 32-byte pieces, as every EEPROM worker does it: full pieces at
// multiples of 32 from the start of the range, then the remainder in one last transfer (a range
// that starts inside a 32-byte page first fills that page, since a write wraps inside it). Each
// transfer goes through the retrying primitives at kEepromDevAddr.
#pragma once

#include <cstdint>
#include <span>

inline constexpr uint32_t kEepromPieceBytes = 32;
// A posCode that posts no positions.
inline constexpr uint16_t kNoProgress = 0xFFFF;

// Writes data at offset, posting posCode(bytes done) after every full piece (not after the
// remainder). False at the first piece that fails its retries, or for a range past the 16-bit
// word address (nothing written then).
bool FwEeprom_WritePieces(uint32_t offset, std::span<const uint8_t> data, uint16_t posCode);

// Reads dest.size() bytes at offset into dest, posting posCode(bytes read) after every full piece.
// False when a read fails its retries or the range is past the 16-bit word address.
bool FwEeprom_ReadPieces(uint32_t offset, std::span<uint8_t> dest, uint16_t posCode);

// Reads the range back piece by piece, posting posCode(bytes compared) after every full piece,
// and adds the bytes that differ from expected to *differing. False when a read fails its
// retries or the range is past the 16-bit word address. A firstPiece shorter than 32 bytes puts
// the pieces' boundaries elsewhere than the ones of a read before.
bool FwEeprom_ComparePieces(uint32_t offset, std::span<const uint8_t> expected, uint16_t posCode,
                            uint32_t* differing, size_t firstPiece = kEepromPieceBytes);
