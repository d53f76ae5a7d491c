// SPI command and custom command entry points. Both fail fast on a busy library: their callers
// retry within their own time limits.
#include <algorithm>

#include "devlib/core/access_slot.h"
#include "devlib/core/dispatch.h"
#include "devlib/ovvidhidcls.h"

namespace devlib {
namespace {

bool MakeSpiRequest(uint8_t target, uint8_t end, uint8_t cmdLen, const uint8_t* cmd, uint8_t len,
                    SpiCmdRequest& request) {
  if (!ValidBuffer(cmd, cmdLen, kRequestBytes) || len > kRequestBytes) return false;
  request.EndFlag = end;
  request.Target = target;
  std::copy_n(cmd, cmdLen, request.Cmd);
  request.CmdLen = cmdLen;
  request.DataLen = len;
  return true;
}

}  // namespace

HResult ovVidHidCls_Dev_SPI_CmdRead(int index, uint8_t target, uint8_t end, uint8_t cmdLen,
                                    uint8_t* cmd, uint8_t len, uint8_t* out) {
  SpiCmdRequest request;
  if (!ValidBuffer(out, len, kRequestBytes) ||
      !MakeSpiRequest(target, end, cmdLen, cmd, len, request))
    return E_FAIL;
  return RunOnSlot(index, kMutexWaitShortMs, CurrentDevice::kKeep, [&](DeviceEntry& slot) {
    if (!DispatchSpiCmdRead(slot.Handle, &request)) return false;
    std::copy_n(request.Data, len, out);
    return true;
  });
}

HResult ovVidHidCls_SPI_CmdRead(uint8_t target, uint8_t end, uint8_t cmdLen, uint8_t* cmd,
                                uint8_t len, uint8_t* out) {
  return ovVidHidCls_Dev_SPI_CmdRead(0, target, end, cmdLen, cmd, len, out);
}

HResult ovVidHidCls_Dev_SPI_CmdWrite(int index, uint8_t target, uint8_t end, uint8_t cmdLen,
                                     uint8_t* cmd, uint8_t len, uint8_t* data) {
  SpiCmdRequest request;
  if (!ValidBuffer(data, len, kRequestBytes) ||
      !MakeSpiRequest(target, end, cmdLen, cmd, len, request))
    return E_FAIL;
  std::copy_n(data, len, request.Data);
  return RunOnSlot(index, kMutexWaitMs, CurrentDevice::kKeep, [&](DeviceEntry& slot) {
    return DispatchSpiCmdWrite(slot.Handle, &request) != 0;
  });
}

HResult ovVidHidCls_SPI_CmdWrite(uint8_t target, uint8_t end, uint8_t cmdLen, uint8_t* cmd,
                                 uint8_t len, uint8_t* data) {
  return ovVidHidCls_Dev_SPI_CmdWrite(0, target, end, cmdLen, cmd, len, data);
}

HResult ovVidHidCls_Custom_CMD_Read(int index, CustomCmdBuffer* buffer) {
  if (buffer == nullptr) return E_FAIL;
  CustomCmdBuffer request = *buffer;
  return RunOnSlot(index, kMutexWaitShortMs, CurrentDevice::kSet, [&](DeviceEntry& slot) {
    if (!DispatchCustomCmdRead(slot.Handle, &request)) return false;
    *buffer = request;
    return true;
  });
}

HResult ovVidHidCls_Custom_CMD_Write(int index, CustomCmdBuffer* buffer) {
  if (buffer == nullptr) return E_FAIL;
  CustomCmdBuffer request = *buffer;
  return RunOnSlot(index, kMutexWaitShortMs, CurrentDevice::kSet, [&](DeviceEntry& slot) {
    return DispatchCustomCmdWrite(slot.Handle, &request) != 0;
  });
}

}  // namespace devlib
