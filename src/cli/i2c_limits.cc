#include "cli/i2c_limits.h"

namespace cli {
namespace {

bool Fits(const DeviceInfo& device, bool write, size_t sub, size_t data, const char* data_name,
          std::string* error) {
  devlib::I2cLimits limits;
  if (!devlib::DeviceI2cLimits(device.index, write, &limits)) {
    *error = "no device at index " + std::to_string(device.index);
    return false;
  }
  const auto fail = [&](const std::string& what) {
    *error = what + " (" + limits.carrier + " on this device)";
    return false;
  };
  if (sub > limits.sub) {
    return fail(std::to_string(sub) + " sub-address bytes, at most " + std::to_string(limits.sub));
  }
  if (data < limits.data_min || data > limits.data_max) {
    const std::string range =
        limits.data_min == limits.data_max
            ? "exactly " + std::to_string(limits.data_max)
            : std::to_string(limits.data_min) + " to " + std::to_string(limits.data_max);
    return fail(std::to_string(data) + " " + data_name + " bytes, " + range);
  }
  if (sub + data > limits.total) {
    return fail(std::to_string(sub + data) + " sub-address and " + data_name +
                " bytes together, at most " + std::to_string(limits.total));
  }
  return true;
}

}  // namespace

bool FitsI2cRead(const DeviceInfo& device, size_t sub_bytes, size_t data_bytes,
                 std::string* error) {
  return Fits(device, false, sub_bytes, data_bytes, "LEN", error);
}

bool FitsI2cWrite(const DeviceInfo& device, size_t sub_bytes, size_t data_bytes,
                  std::string* error) {
  return Fits(device, true, sub_bytes, data_bytes, "DATA", error);
}

}  // namespace cli
