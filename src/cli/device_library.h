// The device library as the device commands use it: opened for one command, and the device that
// `--device N` addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/command.h"
#include "devlib/ovvidhidcls.h"

namespace cli {

// Finds the devices (ovVidHidCls_Init) and closes the library again when it goes.
class LibraryConnection {
 public:
  LibraryConnection();
  ~LibraryConnection();
  LibraryConnection(const LibraryConnection&) = delete;
  LibraryConnection& operator=(const LibraryConnection&) = delete;

  int count() const { return count_; }

 private:
  int count_ = 0;
};

// What a command knows of a device of the table.
struct DeviceInfo {
  int index = 0;
  devlib::DeviceKind kind = devlib::DeviceKind::None;
  int variant = 0;  // video class only
  uint8_t gen = 1;
};

// The device of --device N; nullopt after a refusal when there is none.
std::optional<DeviceInfo> AddressedDevice(const Context& context, const LibraryConnection& library);
DeviceInfo DescribeDevice(int index);

// The device of --device N, refused (nullopt, exit status 2 reported) when its transport does not
// carry the operation the command needs, before anything is sent.
std::optional<DeviceInfo> AddressedDevice(const Context& context, const LibraryConnection& library,
                                          devlib::DeviceOperation operation);

struct DeviceIds {
  uint16_t vid = 0;
  uint16_t pid = 0;
};
// The device's USB IDs (0 where they cannot be told).
DeviceIds GetDeviceIds(int index);
// "vvvv:pppp", lowercase hex.
std::string FormatIds(const DeviceIds& ids);

}  // namespace cli
