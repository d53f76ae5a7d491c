// Whether the last I2C transfer went unacknowledged, read from register 0x05 through whichever
// transport carries register reads. A status that cannot be read counts as a bus error.
#pragma once

#include <cstdint>

#include "devlib/base/requests.h"

namespace devlib {

inline constexpr uint32_t kI2cBusErrorBit = 0x10;

inline uint32_t I2cBusErrorVia(int (*reg_read)(void*, RegRequest*), void* handle) {
  RegRequest status;
  status.Index = 0x0005;
  status.Len = 1;
  if (!reg_read(handle, &status)) return kI2cBusErrorBit;
  return status.Value & kI2cBusErrorBit;
}

}  // namespace devlib
