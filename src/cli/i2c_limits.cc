#include "cli/i2c_limits.h"

namespace cli {
namespace {

struct Limits {
  size_t sub;       // sub-address bytes
  size_t data_min;  // data bytes
  size_t data_max;
  size_t total;  // both together
  const char* transport;
};

Limits ReadLimits(const DeviceInfo& device) {
  switch (device.kind) {
    case devlib::DeviceKind::HidClass:
      return {34, 1, 34, 34, "the HID extended I2C report"};
    case devlib::DeviceKind::VideoClass:
      // The VX5210 unit's command moves one byte behind an address of at most two.
      if (device.variant != 0) return {2, 1, 1, 3, "the VX5210 unit"};
      return {27, 1, 31, 58, "the extension unit's I2C control"};
    default:
      return {64, 1, 64, 68, "the property set's payload"};
  }
}

Limits WriteLimits(const DeviceInfo& device) {
  switch (device.kind) {
    case devlib::DeviceKind::HidClass:
      return {34, 0, 34, 34, "the HID extended I2C report"};
    case devlib::DeviceKind::VideoClass:
      if (device.variant != 0) return {2, 1, 1, 3, "the VX5210 unit"};
      return {27, 0, 27, 27, "the extension unit's I2C control"};
    default:
      return {64, 0, 64, 68, "the property set's payload"};
  }
}

bool Fits(const Limits& limits, size_t sub, size_t data, const char* data_name,
          std::string* error) {
  const auto fail = [&](const std::string& what) {
    *error = what + " (" + limits.transport + " on this device)";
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
  return Fits(ReadLimits(device), sub_bytes, data_bytes, "LEN", error);
}

bool FitsI2cWrite(const DeviceInfo& device, size_t sub_bytes, size_t data_bytes,
                  std::string* error) {
  return Fits(WriteLimits(device), sub_bytes, data_bytes, "DATA", error);
}

}  // namespace cli
