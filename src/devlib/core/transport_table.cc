// Which transport serves which device kind.
#include "devlib/core/dispatch.h"
#include "devlib/transport/hidreg.h"
#include "devlib/transport/hidreq.h"

namespace devlib {
namespace {

constexpr TransportOps kHidOps{
    .reg_read = hidreg_RegRead,
    .reg_write = hidreg_RegWrite,
    .i2c_read = [](void* handle,
                   I2cRequest* request) { return hidreg_I2cReadEx(handle, request, false); },
    .i2c_write = [](void* handle,
                    I2cRequest* request) { return hidreg_I2cWriteEx(handle, request, false); },
    .spi_cmd_read = hidreg_SpiCmdRead,
    .spi_cmd_write = hidreg_SpiCmdWrite,
    .custom_cmd_read = hidreq_Custom_CMD_Read,
    .custom_cmd_write = hidreq_Custom_CMD_Write,
    .param_read = hidreg_ParamRead,
    .param_write = hidreg_ParamWrite,
    .chip_gen = hidreg_GetChipGen,
};

// The kinds whose transports are not built yet: every request fails until their operations
// are entered here. The video-class entries choose by the XuVariant of the current device
// (g_library.current_device); parameters fail on every kind but HID, and the chip id is asked
// only of video-class and HID devices.
constexpr TransportOps kVideoClassOps{};
constexpr TransportOps kVendorVideoOps{};
constexpr TransportOps kBdaOps{};

}  // namespace

const TransportOps* TransportFor(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::VideoClass:
      return &kVideoClassOps;
    case DeviceKind::HidClass:
      return &kHidOps;
    case DeviceKind::VendorVideo:
      return &kVendorVideoOps;
    case DeviceKind::BdaVendor:
      return &kBdaOps;
    case DeviceKind::None:
      break;
  }
  return nullptr;
}

}  // namespace devlib
