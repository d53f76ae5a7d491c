// The job engine's boot-EEPROM primitives: reads and writes of the worker's device
// (fwjob_DeviceIndex), their retrying forms, and the active page in the boot header. Statuses
// are the library's (negative on failure); the other calls return true or false.

#pragma once

#include <cstdint>
#include <span>

#include "devlib/ovvidhidcls.h"
#include "fwjob/eeprom_layout.h"

namespace fwjob {

// Most data bytes of one transfer: the library's I2C request holds 64 bytes, and a write spends
// the sub-address bytes of those.
inline constexpr unsigned kEepromMaxReadBytes = 64;
inline constexpr unsigned kEepromMaxWriteBytes = 62;
// How long the retrying forms keep trying; an EEPROM in its write cycle acknowledges nothing,
// so a transfer is simply repeated until the part answers.
inline constexpr uint32_t kEepromRetryMs = 3000;

// count bytes at the word address `offset`. Out-of-range arguments fail without any transfer.
devlib::HResult FwEeprom_Read(uint8_t devAddr, uint8_t subLen, uint16_t offset, uint8_t count,
                              uint8_t* dest);

// Writes count bytes at `offset`. A job writes each of its devices in a run of its own, so that
// each one is validated against what it was sent.
devlib::HResult FwEeprom_Write(uint8_t devAddr, uint8_t subLen, uint16_t offset, uint8_t count,
                               const uint8_t* source);

// The plain forms repeated back to back until one succeeds or kEepromRetryMs have passed.
bool FwEeprom_ReadRetry(uint8_t devAddr, uint8_t subLen, uint16_t offset, uint8_t count,
                        uint8_t* dest);
bool FwEeprom_WriteRetry(uint8_t devAddr, uint8_t subLen, uint16_t offset, uint8_t count,
                         const uint8_t* source);

// The four boot header bytes at offset 0.
bool FwEeprom_ReadBootHeader(BootHeader* header);
// 0 when header byte 1 is 0x00, 1 for any other value.
bool FwEeprom_GetActivePage(uint8_t* page);
// Rewrites header byte 1 to select the page; false, nothing written, for a single-page or
// unknown layout or a page other than 0 and 1.
bool FwEeprom_SetActivePage(uint8_t layout, uint8_t page);

// The boot EEPROM moved in 32-byte pieces, as every EEPROM worker does it: full pieces at
// multiples of 32 from the start of the range, then the remainder in one last transfer (a range
// that starts inside a 32-byte page first fills that page, since a write wraps inside it). Each
// transfer goes through the retrying primitives at kEepromDevAddr.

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

}  // namespace fwjob
