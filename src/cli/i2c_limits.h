// Whether one I2C request fits what the device's transport carries (the library's transport table),
// so that a request too large for the device's reports is refused with a message instead of failing
// on the wire.
#pragma once

#include <cstddef>
#include <string>

#include "cli/device_library.h"

namespace cli {

// False with a message naming the limit when the request does not fit.
bool FitsI2cRead(const DeviceInfo& device, size_t sub_bytes, size_t data_bytes, std::string* error);
bool FitsI2cWrite(const DeviceInfo& device, size_t sub_bytes, size_t data_bytes,
                  std::string* error);

}  // namespace cli
