// The library's generation-5 entry points: the settings record, the user area, and the
// generation-5 branches of the version and USB string queries, over the flash configuration.
#include "devlib/boot/boot_generations.h"
#include "devlib/core/entry_points.h"
#include "devlib/storage/pvc2.h"

namespace devlib {
namespace {

bool IsGen5(int index) {
  const DeviceEntry* slot = DeviceSlot(index);
  return slot != nullptr && slot->Handle != nullptr && slot->ChipGen == 5;
}

HResult AsStatus(int result) {
  return result ? S_OK : E_FAIL;
}

}  // namespace

uint8_t ovVidHidCls_GetDevSettings(int index, DevSettings* settings) {
  return IsGen5(index) && Pvc2_GetDevSettings(index, settings) ? 1 : 0;
}

uint8_t ovVidHidCls_SetDevSettings(int index, const DevSettings* settings) {
  return settings != nullptr && IsGen5(index) && Pvc2_SetDevSettings(index, *settings) ? 1 : 0;
}

uint8_t ovVidHidCls_UserArea_Read(uint8_t index, uint32_t offset, uint8_t* buf, uint32_t len) {
  return IsGen5(index) && Pvc2_ReadUserArea(index, offset, buf, len) ? 1 : 0;
}

uint8_t ovVidHidCls_UserArea_Write(uint8_t index, uint32_t offset, const uint8_t* buf,
                                   uint32_t len) {
  return IsGen5(index) && Pvc2_WriteUserArea(index, offset, buf, len) ? 1 : 0;
}

// The dialog shows FF.FF for a device whose configuration cannot be read, and still takes it as
// found.
HResult FwVersionGen5(uint8_t* major, uint8_t* minor) {
  *major = 0xFF;
  *minor = 0xFF;
  uint32_t version = 0;
  if (Pvc2_GetFwVersion(0, &version)) {
    *major = static_cast<uint8_t>(version >> 8);
    *minor = static_cast<uint8_t>(version);
  }
  return S_OK;
}

HResult UsbStringReadGen5(int index, int type, std::span<char16_t, kUsbStringChars> out) {
  if (type < 0 || type > 2) return E_FAIL;
  return AsStatus(Pvc2_GetUSBString(index, static_cast<uint8_t>(type), out));
}

HResult UsbStringWriteGen5(int index, int type, std::u16string_view text) {
  // Any other type is refused by the configuration itself, after it has been loaded.
  const auto narrow = static_cast<uint8_t>(type >= 0 && type <= 0xFF ? type : 0xFF);
  return AsStatus(Pvc2_SetUSBString(index, narrow, text));
}

}  // namespace devlib
