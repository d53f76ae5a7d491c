// I2C entry points: the request preparation, then the I2C dispatch.
#include <algorithm>
#include <span>

#include "devlib/core/access_slot.h"
#include "devlib/core/dispatch.h"
#include "devlib/core/i2c_prepare.h"
#include "devlib/ovvidhidcls.h"

namespace devlib {
namespace {

using I2cDispatch = int (*)(void* handle, I2cRequest* request);

struct I2cCall {
  int index;
  CurrentDevice current;
  BootEepromRule rule;
  I2cDispatch dispatch;
  bool read;  // data comes back into `data`
};

HResult RunI2c(const I2cCall& call, uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
               uint8_t* data) {
  if (!ValidBuffer(sub, subLen, kRequestBytes) || !ValidBuffer(data, len, kRequestBytes))
    return E_FAIL;
  return RunOnSlot(call.index, kMutexWaitMs, call.current, [&](DeviceEntry& slot) {
    I2cRequest request;
    PrepareI2cRequest(slot, call.rule, dev, std::span(sub, subLen), request);
    request.DataLen = len;
    if (!call.read) std::copy_n(data, len, request.Data);
    if (!call.dispatch(slot.Handle, &request)) return false;
    if (call.read) std::copy_n(request.Data, len, data);
    return true;
  });
}

}  // namespace

HResult ovVidHidCls_Dev_I2C_Read(int index, uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
                                 uint8_t* out) {
  return RunI2c(
      {index, CurrentDevice::kSet, BootEepromRule::kGen1PrepareAndSwap, DispatchI2cRead, true}, dev,
      subLen, sub, len, out);
}

HResult ovVidHidCls_I2C_Read(uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len, uint8_t* out) {
  return ovVidHidCls_Dev_I2C_Read(0, dev, subLen, sub, len, out);
}

HResult ovVidHidCls_Dev_I2C_Write(int index, uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
                                  uint8_t* data) {
  return RunI2c(
      {index, CurrentDevice::kSet, BootEepromRule::kGen1PrepareAndSwap, DispatchI2cWrite, false},
      dev, subLen, sub, len, data);
}

HResult ovVidHidCls_I2C_Write(uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
                              uint8_t* data) {
  return ovVidHidCls_Dev_I2C_Write(0, dev, subLen, sub, len, data);
}

HResult ovVidHidCls_Dev_I2C_WriteRaw(int index, uint8_t dev, uint8_t len, uint8_t* data) {
  return RunI2c({index, CurrentDevice::kSet, BootEepromRule::kPrepare, DispatchI2cWrite, false},
                dev, 0, nullptr, len, data);
}

HResult ovVidHidCls_I2C_WriteRaw(uint8_t dev, uint8_t len, uint8_t* data) {
  return ovVidHidCls_Dev_I2C_WriteRaw(0, dev, len, data);
}

HResult ovVidHidCls_I2C_ReadDirect(uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
                                   uint8_t* out) {
  return RunI2c({0, CurrentDevice::kKeep, BootEepromRule::kPrepare, DispatchI2cRead, true}, dev,
                subLen, sub, len, out);
}

HResult ovVidHidCls_Dev_I2C_ReadDirect(int index, uint8_t dev, uint8_t subLen, uint8_t* sub,
                                       uint8_t len, uint8_t* out) {
  return RunI2c({index, CurrentDevice::kSet, BootEepromRule::kPrepare, DispatchI2cRead, true}, dev,
                subLen, sub, len, out);
}

HResult ovVidHidCls_HID_I2C_Read_Ex(uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
                                    uint8_t* data) {
  // Other kinds are refused before the preparation could send anything.
  if (g_library.device_kind != DeviceKind::HidClass) return E_FAIL;
  return RunI2c(
      {0, CurrentDevice::kKeep, BootEepromRule::kPrepareAndSwap, DispatchHidI2cReadEx, true}, dev,
      subLen, sub, len, data);
}

HResult ovVidHidCls_HID_I2C_Write_Ex(uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
                                     uint8_t* data) {
  if (g_library.device_kind != DeviceKind::HidClass) return E_FAIL;
  return RunI2c(
      {0, CurrentDevice::kKeep, BootEepromRule::kPrepareAndSwap, DispatchHidI2cWriteEx, false}, dev,
      subLen, sub, len, data);
}

}  // namespace devlib
