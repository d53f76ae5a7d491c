// Turns the arguments of a public I2C call into an I2cRequest. The boot EEPROM gets its own
// treatment: register 6 is made ready for it, and some callers give its word address low byte
// first, which is swapped in their buffer.
#pragma once

#include <cstdint>
#include <span>

#include "devlib/base/library_state.h"
#include "devlib/base/requests.h"

namespace devlib {

inline constexpr uint8_t kBootEepromAddr = 0xA0;

// How a public call treats the boot EEPROM address.
enum class BootEepromRule {
  kGen1PrepareAndSwap,  // only on a generation-1 chip: register 6, then the swap
  kPrepare,             // every chip: register 6, sub-address as given
  kPrepareAndSwap,      // every chip: register 6, then the swap
};

// Fills DevAddr, Flags and the sub-address. Runs under the library mutex: it may read and write
// register 6 of the slot's device (failures ignored) and swap sub[0] and sub[1] in place.
void PrepareI2cRequest(const DeviceEntry& slot, BootEepromRule rule, uint8_t dev,
                       std::span<uint8_t> sub, I2cRequest& request);

}  // namespace devlib
