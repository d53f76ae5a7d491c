// What a device's transport carries, asked before anything is sent.
#pragma once

namespace devlib {

enum class DeviceOperation { kRegRead, kRegWrite, kI2cRead, kI2cWrite, kSpi, kCustomCommand };

// Whether the transport of the table's device at index carries the operation at all (its kind
// and, for video class, its unit variant), so a caller can say so before sending anything.
bool DeviceOffers(int index, DeviceOperation operation);

}  // namespace devlib
