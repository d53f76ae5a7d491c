// Register and HID parameter entry points.
#include "devlib/core/access_slot.h"
#include "devlib/core/dispatch.h"
#include "devlib/ovvidhidcls.h"

namespace devlib {
namespace {

RegRequest MakeRegRequest(uint16_t index, uint8_t len, uint32_t value = 0) {
  RegRequest request;
  request.Index = index;
  request.Len = len;
  request.Value = value;
  return request;
}

}  // namespace

HResult ovVidHidCls_Dev_RegRead(int index, uint16_t reg, uint8_t len, uint32_t* out) {
  if (out == nullptr) return E_FAIL;
  RegRequest request = MakeRegRequest(reg, len);
  return RunOnSlot(index, kMutexWaitMs, CurrentDevice::kSet, [&](DeviceEntry& slot) {
    if (!DispatchRegRead(slot.Handle, &request)) return false;
    *out = request.Value;
    return true;
  });
}

HResult ovVidHidCls_RegRead(uint16_t reg, uint8_t len, uint32_t* out) {
  return ovVidHidCls_Dev_RegRead(0, reg, len, out);
}

HResult ovVidHidCls_Dev_RegWrite(int index, uint16_t reg, uint8_t len, uint32_t* in) {
  if (in == nullptr) return E_FAIL;
  RegRequest request = MakeRegRequest(reg, len, *in);
  return RunOnSlot(index, kMutexWaitMs, CurrentDevice::kSet,
                   [&](DeviceEntry& slot) { return DispatchRegWrite(slot.Handle, &request) != 0; });
}

HResult ovVidHidCls_RegWrite(uint16_t reg, uint8_t len, uint32_t* in) {
  return ovVidHidCls_Dev_RegWrite(0, reg, len, in);
}

HResult ovVidHidCls_HID_ParamRead(uint8_t id, uint32_t* value) {
  if (value == nullptr) return E_FAIL;
  RegRequest request = MakeRegRequest(id, 1);
  return RunOnSlot(0, kMutexWaitMs, CurrentDevice::kKeep, [&](DeviceEntry& slot) {
    if (!DispatchParamRead(slot.Handle, &request)) return false;
    *value = request.Value;
    return true;
  });
}

HResult ovVidHidCls_HID_ParamWrite(uint8_t id, uint32_t* value) {
  if (value == nullptr) return E_FAIL;
  RegRequest request = MakeRegRequest(id, 1, *value);
  return RunOnSlot(0, kMutexWaitMs, CurrentDevice::kKeep, [&](DeviceEntry& slot) {
    return DispatchParamWrite(slot.Handle, &request) != 0;
  });
}

}  // namespace devlib
