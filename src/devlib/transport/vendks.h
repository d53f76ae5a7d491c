// The vendor-video transport: register, I2C and SPI traffic through the vendor KS property set
// of a capture driver, on the filter's control interface (port::KsControl) that the table holds
// as the handle. Every operation runs under the library mutex and returns 1 or 0; a request
// beyond what the 68-byte payload carries is refused before anything is sent.
#pragma once

#include <cstdint>

#include "devlib/base/guid.h"
#include "devlib/base/requests.h"

namespace devlib {

inline constexpr Guid kVendorVideoPropertySet{
    0x85548EFB, 0x86C8, 0x4E57, {0xB2, 0xFA, 0x80, 0x2B, 0x1B, 0x86, 0xC2, 0xAA}};

// Property ids of the set.
enum VendKsProperty : uint32_t {
  VENDKS_REG_SELECT = 0x1005,
  VENDKS_REG_DATA = 0x1006,
  VENDKS_I2C_READ_REQUEST = 0x1029,
  VENDKS_I2C_DATA = 0x102A,
  VENDKS_SPI_READ_REQUEST = 0x102B,
  VENDKS_SPI_DATA = 0x102C,
};

// Only the low byte of the register index is sent.
int vendks_RegRead(void* handle, RegRequest* request);
int vendks_RegWrite(void* handle, RegRequest* request);
// The sub-address goes with the request whatever the flags say.
int vendks_I2cRead(void* handle, I2cRequest* request);
int vendks_I2cWrite(void* handle, I2cRequest* request);
int vendks_SpiCmdRead(void* handle, SpiCmdRequest* request);
int vendks_SpiCmdWrite(void* handle, SpiCmdRequest* request);

}  // namespace devlib
