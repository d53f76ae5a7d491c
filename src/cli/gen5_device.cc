#include "cli/gen5_device.h"

#include <string>

namespace cli {

std::optional<DeviceInfo> Gen5Device(const Context& context, const LibraryConnection& library,
                                     std::string_view what) {
  std::optional<DeviceInfo> device = AddressedDevice(context, library);
  if (device && device->gen != 5) {
    context.Refuse(std::string(what) + " belong to generation-5 chips; device " +
                   std::to_string(device->index) + " is of generation " +
                   std::to_string(device->gen));
    return std::nullopt;
  }
  return device;
}

}  // namespace cli
