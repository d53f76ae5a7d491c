// The SPI steps of the flash driver: how each flash command becomes library SPI transactions,
// and the bounded wait on the status register.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace devlib::sflash_wire {

inline constexpr uint8_t kWriteStatus = 0x01;
inline constexpr uint8_t kPageProgram = 0x02;
inline constexpr uint8_t kRead = 0x03;
inline constexpr uint8_t kWriteDisable = 0x04;
inline constexpr uint8_t kReadStatus = 0x05;
inline constexpr uint8_t kWriteEnable = 0x06;
inline constexpr uint8_t kSectorErase = 0x20;
inline constexpr uint8_t kReadId = 0x9F;
inline constexpr uint8_t kChipErase = 0xC7;
inline constexpr uint8_t kBlockErase = 0xD8;

inline constexpr uint8_t kStatusBusy = 0x01;
inline constexpr uint8_t kStatusWel = 0x02;
inline constexpr uint8_t kStatusBp = 0x0C;

// Data bytes one SPI transaction may carry.
inline constexpr uint32_t kStepDataBytes = 32;
// Flash addresses are 24 bits.
inline constexpr uint64_t kAddressSpace = uint64_t{1} << 24;

inline constexpr uint32_t kStatusWaitMs = 3000;
inline constexpr uint32_t kIdentifyWaitMs = 1000;

// Whether [address, address + count) lies inside the 24-bit address space.
inline bool InAddressSpace(uint32_t address, uint64_t count) {
  return address + count <= kAddressSpace;
}

// A command with its 24-bit address, most significant byte first.
std::array<uint8_t, 4> AddressedCommand(uint8_t command, uint32_t address);

// bytes go out as the data of one write transaction that releases chip select.
bool Send(int index, std::span<const uint8_t> bytes);
bool ReadStatus(int index, uint8_t* status);
bool ReadId(int index, std::span<uint8_t, 3> id);
// Polls the status until (status & mask) == value, without pausing and through failed reads, for
// at most kStatusWaitMs.
bool WaitStatus(int index, uint8_t mask, uint8_t value);

// A read (0x03) or page program (0x02) of any length: one transaction when the data fits in one,
// otherwise the command alone with chip select held, then 32-byte pieces, the last releasing it.
bool ReadArray(int index, uint32_t address, std::span<uint8_t> out);
// The same read; the bytes read into out before a step failed (chip select released then).
size_t ReadArrayPart(int index, uint32_t address, std::span<uint8_t> out);
bool ProgramArray(int index, uint32_t address, std::span<const uint8_t> data);

// Forgets which devices may have chip select held. Tests only.
void ResetSelectStateForTest();

}  // namespace devlib::sflash_wire
