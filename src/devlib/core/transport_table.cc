// Which transport serves which device kind.
#include "devlib/core/dispatch.h"

#include "devlib/base/library_state.h"
#include "devlib/transport/bdaks.h"
#include "devlib/transport/hiddev.h"
#include "devlib/transport/hidreg.h"
#include "devlib/transport/hidreq.h"
#include "devlib/transport/ks_property.h"
#include "devlib/transport/vendks.h"
#include "devlib/transport/vidxu.h"
#include "devlib/transport/vidxu_vx.h"

namespace devlib {
namespace {

constexpr TransportOps kHidOps{
    .name = "hid",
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
    .identity = hiddev_Identity,
    .path = hiddev_Path,
    .usb_ids = hiddev_UsbIds,
    .i2c_read_limits = {kExtendedReadMaxSubAddr, 1, kMaxExtendedReplyCount,
                        kExtendedReadMaxSubAddr + kMaxExtendedReplyCount,
                        "the HID extended I2C report"},
    .i2c_write_limits = {kExtendedWriteMaxBytes, 0, kExtendedWriteMaxBytes, kExtendedWriteMaxBytes,
                         "the HID extended I2C report"},
};

// Video class: by the XuVariant of the current device (g_library.current_device). Variant 0 is
// the maker's unit; variant 1 the VX5210 unit, whose register write and I2C commands also serve
// variant 2, which has no register read. SPI steps use the maker's unit whatever the variant;
// custom commands choose by variant themselves; parameters fail.
// Variant 0 goes to its own operation, 1 to the VX5210 one, 2 to it only where given.
template <typename Record, int (*Variant0)(void*, Record*), int (*Vx)(void*, Record*),
          bool kVariant2>
int ByVariant(void* handle, Record* record) {
  switch (CurrentVariant()) {
    case 0:
      return Variant0(handle, record);
    case 1:
      return Vx(handle, record);
    case 2:
      return kVariant2 ? Vx(handle, record) : 0;
    default:
      return 0;
  }
}

constexpr TransportOps kVideoClassOps{
    .name = "uvc",
    .reg_read = ByVariant<RegRequest, vidxu_RegRead, vidxu_Vx_RegRead, false>,
    .reg_write = ByVariant<RegRequest, vidxu_RegWrite, vidxu_Vx_RegWrite, true>,
    .i2c_read = ByVariant<I2cRequest, vidxu_I2cRead, vidxu_Vx_I2cRead, true>,
    .i2c_write = ByVariant<I2cRequest, vidxu_I2cWrite, vidxu_Vx_I2cWrite, true>,
    .spi_cmd_read = vidxu_SpiCmdRead,
    .spi_cmd_write = vidxu_SpiCmdWrite,
    .custom_cmd_read = vidxu_Custom_CMD_Read,
    .custom_cmd_write = vidxu_Custom_CMD_Write,
    .chip_gen = vidxu_GetChipGen,
    // The maker's unit; the VX5210 unit's rows are kVxI2cLimits.
    .i2c_read_limits = {kXuI2cExMaxBytes, 1, kXuI2cExMaxReadData,
                        kXuI2cExMaxBytes + kXuI2cExMaxReadData, "the extension unit's I2C control"},
    .i2c_write_limits = {kXuI2cExMaxBytes, 0, kXuI2cExMaxBytes, kXuI2cExMaxBytes,
                         "the extension unit's I2C control"},
};

// The VX5210 unit's I2C command: one or two data bytes behind an address of at most two.
constexpr I2cLimits kVxI2cLimits{kVxMaxSubAddr, 1, kVxMaxI2cData, kVxMaxSubAddr + kVxMaxI2cData,
                                 "the VX5210 unit"};

// The property sets: sub-address and data in request records of 64 bytes each; a write sends
// both in one payload.
constexpr I2cLimits kKsI2cReadLimits{kRequestBytes, 1, kRequestBytes, 2 * kRequestBytes,
                                     "the property set's payload"};
constexpr I2cLimits kKsI2cWriteLimits{kRequestBytes, 0, kRequestBytes, kKsPayloadBytes,
                                      "the property set's payload"};

// The KS property-set kinds: no custom commands, parameters or chip id; BDA has no SPI either.
constexpr TransportOps kVendorVideoOps{
    .name = "vendor",
    .reg_read = vendks_RegRead,
    .reg_write = vendks_RegWrite,
    .i2c_read = vendks_I2cRead,
    .i2c_write = vendks_I2cWrite,
    .spi_cmd_read = vendks_SpiCmdRead,
    .spi_cmd_write = vendks_SpiCmdWrite,
    .i2c_read_limits = kKsI2cReadLimits,
    .i2c_write_limits = kKsI2cWriteLimits,
};

constexpr TransportOps kBdaOps{
    .name = "bda",
    .reg_read = bdaks_RegRead,
    .reg_write = bdaks_RegWrite,
    .i2c_read = bdaks_I2cRead,
    .i2c_write = bdaks_I2cWrite,
    .i2c_read_limits = kKsI2cReadLimits,
    .i2c_write_limits = kKsI2cWriteLimits,
};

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

bool DeviceI2cLimits(int index, bool write, I2cLimits* limits) {
  const DeviceEntry* slot = DeviceSlot(index);
  const TransportOps* ops = TransportFor(g_library.device_kind);
  if (slot == nullptr || slot->Handle == nullptr || ops == nullptr) return false;
  if (g_library.device_kind == DeviceKind::VideoClass && slot->XuVariant != 0) {
    *limits = kVxI2cLimits;
  } else {
    *limits = write ? ops->i2c_write_limits : ops->i2c_read_limits;
  }
  return true;
}

bool DeviceOffers(int index, DeviceOperation operation) {
  const DeviceEntry* slot = DeviceSlot(index);
  const TransportOps* ops = TransportFor(g_library.device_kind);
  if (slot == nullptr || slot->Handle == nullptr || ops == nullptr) return false;
  if (g_library.device_kind == DeviceKind::VideoClass) {
    // The SPI steps go to the maker's unit, which only a variant-0 device has.
    const int variant = slot->XuVariant;
    if (operation == DeviceOperation::kSpi) return variant == 0;
    if (operation == DeviceOperation::kRegRead) return variant == 0 || variant == 1;
    return variant >= 0 && variant <= 2;
  }
  switch (operation) {
    case DeviceOperation::kRegRead:
      return ops->reg_read != nullptr;
    case DeviceOperation::kRegWrite:
      return ops->reg_write != nullptr;
    case DeviceOperation::kI2cRead:
      return ops->i2c_read != nullptr;
    case DeviceOperation::kI2cWrite:
      return ops->i2c_write != nullptr;
    case DeviceOperation::kSpi:
      return ops->spi_cmd_read != nullptr && ops->spi_cmd_write != nullptr;
    case DeviceOperation::kCustomCommand:
      return ops->custom_cmd_read != nullptr && ops->custom_cmd_write != nullptr;
  }
  return false;
}

const char* DeviceKindName(DeviceKind kind) {
  const TransportOps* ops = TransportFor(kind);
  return ops != nullptr ? ops->name : "?";
}

const char* DeviceOperationName(DeviceOperation operation) {
  switch (operation) {
    case DeviceOperation::kRegRead:
      return "register reads";
    case DeviceOperation::kRegWrite:
      return "register writes";
    case DeviceOperation::kI2cRead:
      return "I2C reads";
    case DeviceOperation::kI2cWrite:
      return "I2C writes";
    case DeviceOperation::kSpi:
      return "SPI flash commands";
    case DeviceOperation::kCustomCommand:
      return "custom commands";
  }
  return "this operation";
}

}  // namespace devlib
