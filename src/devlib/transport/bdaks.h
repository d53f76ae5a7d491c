// The BDA transport: register and I2C traffic through the BDA vendor KS property set of a
// receiver (or capture) driver, on the filter's control interface that the table holds as the
// handle. Every operation returns 1 or 0; a request beyond what the 68-byte payload carries is
// refused before anything is sent.
#pragma once

#include <cstdint>

#include "devlib/base/guid.h"
#include "devlib/base/requests.h"

namespace devlib {

inline constexpr Guid kBdaPropertySet{
    0x846A4C4E, 0x76D8, 0x42EC, {0xA3, 0x33, 0x12, 0x1F, 0x36, 0x5A, 0x4D, 0xA8}};

// Property ids of the set: the I2C and 8-bit register block, and the 16-bit register pair.
enum BdaKsProperty : uint32_t {
  BDAKS_REG_SELECT = 0x1005,
  BDAKS_REG_DATA = 0x1006,
  BDAKS_I2C = 0x1036,
};

// The I2C address that stands for the chip's own registers on the 8-bit path.
inline constexpr uint8_t kBdaChipAddress = 0xFF;
// Chips from this version on take 16-bit register indexes.
inline constexpr uint32_t kBdaWideIndexVersion = 0xA0;

// Both first read the chip version (register 0x0A by the 8-bit path): an index above 0xFF on a
// chip of version 0xA0 or later takes the 16-bit path, every other the 8-bit one, which sends
// only the index's low byte.
int bdaks_RegRead(void* handle, RegRequest* request);
int bdaks_RegWrite(void* handle, RegRequest* request);
int bdaks_I2cRead(void* handle, I2cRequest* request);
int bdaks_I2cWrite(void* handle, I2cRequest* request);

}  // namespace devlib
