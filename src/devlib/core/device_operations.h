// What a device's transport carries, asked before anything is sent.
#pragma once

#include <cstddef>

#include "devlib/base/library_state.h"

namespace devlib {

enum class DeviceOperation { kRegRead, kRegWrite, kI2cRead, kI2cWrite, kSpi, kCustomCommand };

// Whether the transport of the table's device at index carries the operation at all (its kind
// and, for video class, its unit variant), so a caller can say so before sending anything.
bool DeviceOffers(int index, DeviceOperation operation);

// The names users read in a refusal: the kind's transport (hid, uvc, vendor, bda; "?" for none)
// and the operation ("SPI flash commands").
const char* DeviceKindName(DeviceKind kind);
const char* DeviceOperationName(DeviceOperation operation);

// What one I2C request can carry on a transport, so a request too large for it is refused before
// anything is sent.
struct I2cLimits {
  size_t sub = 0;  // sub-address bytes
  size_t data_min = 0;
  size_t data_max = 0;
  size_t total = 0;          // sub-address and data together
  const char* carrier = "";  // the report, control or payload that carries them
};

// The limits of a read or a write to the table's device at index; false for an empty slot.
bool DeviceI2cLimits(int index, bool write, I2cLimits* limits);

}  // namespace devlib
