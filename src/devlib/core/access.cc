// The entry points that send one request each: registers and HID parameters, I2C, SPI command
// steps and custom commands, and the VX5210 bridge's memory.

#include <algorithm>
#include <array>
#include <span>

#include "devlib/core/access_slot.h"
#include "devlib/core/dispatch.h"
#include "devlib/core/entry_points.h"
#include "devlib/core/i2c_prepare.h"
#include "devlib/transport/xub.h"

namespace devlib {
namespace {

// Shared by the register and the parameter calls. Reads leave value at 0 and take the answer from
// the same Value field once the dispatch has succeeded.
RegRequest MakeRegRequest(uint16_t index, uint8_t len, uint32_t value = 0) {
  RegRequest request;
  request.Index = index;
  request.Len = len;
  request.Value = value;
  return request;
}

}  // namespace

// The request is built before the slot is taken and the callback works on it by reference. The
// callback's false makes the call fail, and out is assigned only after a successful dispatch, so a
// failed read leaves the caller's variable as it was.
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

// The value is copied into the request up front. The pointer is only read through: whatever the
// dispatch does to the request does not come back to the caller.
HResult ovVidHidCls_Dev_RegWrite(int index, uint16_t reg, uint8_t len, uint32_t* in) {
  if (in == nullptr) return E_FAIL;
  RegRequest request = MakeRegRequest(reg, len, *in);
  return RunOnSlot(index, kMutexWaitMs, CurrentDevice::kSet,
                   [&](DeviceEntry& slot) { return DispatchRegWrite(slot.Handle, &request) != 0; });
}

HResult ovVidHidCls_RegWrite(uint16_t reg, uint8_t len, uint32_t* in) {
  return ovVidHidCls_Dev_RegWrite(0, reg, len, in);
}

// Parameters travel in the same request type as registers, with the 8-bit id as Index and a fixed
// length of 1. The call goes to device 0 and passes kKeep where the register calls pass kSet.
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

// I2C entry points: the request preparation, then the I2C dispatch.
namespace {

using I2cDispatch = int (*)(void* handle, I2cRequest* request);

// What differs between the I2C entry points; RunI2c holds the steps they share. The read flag has
// to agree with the dispatch function: a read dispatch with the flag false would succeed without
// handing any data back.
struct I2cCall {
  int index;
  CurrentDevice current;
  BootEepromRule rule;
  I2cDispatch dispatch;
  bool read;  // data comes back into `data`
};

// Runs one transfer in a fixed order: check the buffers, take the slot, prepare the request,
// dispatch it, copy a reply out. The entry points below differ only in the I2cCall they pass and
// in how they fill the sub-address.
HResult RunI2c(const I2cCall& call, uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
               uint8_t* data) {
  // Checked before the slot is taken, so a bad length or pointer costs no device traffic and the
  // copies below stay within the request's buffers.
  if (!ValidBuffer(sub, subLen, kRequestBytes) || !ValidBuffer(data, len, kRequestBytes))
    return E_FAIL;
  return RunOnSlot(call.index, kMutexWaitMs, call.current, [&](DeviceEntry& slot) {
    I2cRequest request;
    // Done inside the callback because the preparation depends on the slot and may itself send
    // something to the device, which has to happen under the same hold as the transfer.
    PrepareI2cRequest(slot, call.rule, dev, std::span(sub, subLen), request);
    request.DataLen = len;
    // Only a write puts the caller's bytes into the request; for a read, data is purely an output.
    if (!call.read) std::copy_n(data, len, request.Data);
    // Leaving here on failure keeps a partial or stale reply out of the caller's buffer.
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

// Sends no separate sub-address: the length is 0 and the pointer null. A target that expects a
// register address must get it as the first bytes of data.
HResult ovVidHidCls_Dev_I2C_WriteRaw(int index, uint8_t dev, uint8_t len, uint8_t* data) {
  return RunI2c({index, CurrentDevice::kSet, BootEepromRule::kPrepare, DispatchI2cWrite, false},
                dev, 0, nullptr, len, data);
}

HResult ovVidHidCls_I2C_WriteRaw(uint8_t dev, uint8_t len, uint8_t* data) {
  return ovVidHidCls_Dev_I2C_WriteRaw(0, dev, len, data);
}

// Not a forward to the indexed variant with index 0: this one passes kKeep and the indexed one
// kSet, so merging the two would change which device setting a call leaves behind.
HResult ovVidHidCls_I2C_ReadDirect(uint8_t dev, uint8_t subLen, uint8_t* sub, uint8_t len,
                                   uint8_t* out) {
  return RunI2c({0, CurrentDevice::kKeep, BootEepromRule::kPrepare, DispatchI2cRead, true}, dev,
                subLen, sub, len, out);
}

// Differs from ovVidHidCls_Dev_I2C_Read only in the boot EEPROM rule, kPrepare in place of
// kGen1PrepareAndSwap.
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
  // Tested ahead of RunI2c for the same reason as in the read: the preparation runs before the
  // dispatch and could already have reached the device.
  if (g_library.device_kind != DeviceKind::HidClass) return E_FAIL;
  return RunI2c(
      {0, CurrentDevice::kKeep, BootEepromRule::kPrepareAndSwap, DispatchHidI2cWriteEx, false}, dev,
      subLen, sub, len, data);
}

// SPI command and custom command entry points. Both fail fast on a busy library: their callers
// retry within their own time limits.
namespace {

// Fills everything except the payload, whose length alone is checked here; a write copies its
// bytes in afterwards. On false the request has not been touched and must not be sent.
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
  // The output buffer is checked along with the command, so a reply that could not be delivered is
  // never asked for.
  if (!ValidBuffer(out, len, kRequestBytes) ||
      !MakeSpiRequest(target, end, cmdLen, cmd, len, request))
    return E_FAIL;
  return RunOnSlot(index, kMutexWaitShortMs, CurrentDevice::kKeep, [&](DeviceEntry& slot) {
    if (!DispatchSpiCmdRead(slot.Handle, &request)) return false;
    // Copies the requested len bytes, which the checks above have already held to the size of the
    // request's data.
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
  // Must follow MakeSpiRequest, which leaves Data alone, and come before the dispatch, which sends
  // it. The length was checked against kRequestBytes above.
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
  // The buffer carries the command in and the reply out. Working on a copy means a failed command
  // leaves the caller's command intact, so the same buffer can be passed again for a retry.
  CustomCmdBuffer request = *buffer;
  return RunOnSlot(index, kMutexWaitShortMs, CurrentDevice::kSet, [&](DeviceEntry& slot) {
    if (!DispatchCustomCmdRead(slot.Handle, &request)) return false;
    *buffer = request;
    return true;
  });
}

HResult ovVidHidCls_Custom_CMD_Write(int index, CustomCmdBuffer* buffer) {
  if (buffer == nullptr) return E_FAIL;
  // The dispatch gets a copy, and unlike the read nothing is copied back, so the caller's buffer
  // stays unchanged even on success.
  CustomCmdBuffer request = *buffer;
  return RunOnSlot(index, kMutexWaitShortMs, CurrentDevice::kSet, [&](DeviceEntry& slot) {
    return DispatchCustomCmdWrite(slot.Handle, &request) != 0;
  });
}

// Byte-wise access to the VX5210 bridge's memory through its memory protocol.
namespace {

// Only a video-class device of XU variant 1 speaks the protocol; the address is 16 bits and a
// count is one byte, so anything wider is refused rather than cut short.
bool Serves(uint8_t index, uint32_t addr, uint32_t len, const uint8_t* buf) {
  const DeviceEntry* slot = DeviceSlot(index);
  // The last test keeps the range from running past the 16-bit space: address 0xFFF0 with 0x10
  // bytes ends exactly at 0x10000 and passes, with 0x11 it is refused. The sum cannot wrap, since
  // both parts are bounded before it is formed. A length of 0 passes even with a null buffer.
  return g_library.device_kind == DeviceKind::VideoClass && slot != nullptr &&
         slot->XuVariant == 1 && addr <= 0xFFFF && len <= 0xFF && addr + len <= 0x10000 &&
         (len == 0 || buf != nullptr);
}

}  // namespace

// Returns 1 or 0 rather than an HResult, so a refused range, a slot that could not be taken and a
// failed transfer all look the same to the caller.
int ovVidHidCls_XuByteRead(uint8_t index, uint32_t addr, uint32_t len, uint8_t* buf) {
  if (!Serves(index, addr, len, buf)) return 0;
  return RunOnSlot(index, kMutexWaitMs, CurrentDevice::kKeep,
                   [&](DeviceEntry& slot) {
                     // The narrowing casts lose nothing because Serves has bounded both values.
                     // The handle cast relies on the same check, which admits only video-class
                     // devices.
                     return xub_MemRead(static_cast<port::KsControl*>(slot.Handle), buf,
                                        static_cast<uint16_t>(addr), static_cast<uint8_t>(len));
                   }) == S_OK
             ? 1
             : 0;
}

int ovVidHidCls_XuByteWrite(uint8_t index, uint32_t addr, uint32_t len, uint8_t* buf) {
  if (!Serves(index, addr, len, buf)) return 0;
  // The write and its read-back share one callback, so they run under a single hold of the slot
  // and no other call that goes through RunOnSlot can change the memory between them.
  return RunOnSlot(index, kMutexWaitMs, CurrentDevice::kKeep,
                   [&](DeviceEntry& slot) {
                     auto* const ks = static_cast<port::KsControl*>(slot.Handle);
                     const auto at = static_cast<uint16_t>(addr);
                     const auto count = static_cast<uint8_t>(len);
                     // Read back before success is reported: an acknowledged write is not
                     // yet a stored one.
                     std::array<uint8_t, 0xFF> back{};
                     // The chain stops at the first failure, so back is compared only once it has
                     // been filled. If 12 34 was written and 12 00 comes back, the result is 0
                     // although the write was acknowledged. The 0xFF bytes of back cover the
                     // largest count Serves lets through.
                     return xub_MemWrite(ks, at, buf, count) &&
                            xub_MemRead(ks, back.data(), at, count) &&
                            std::equal(buf, buf + count, back.begin());
                   }) == S_OK
             ? 1
             : 0;
}

}  // namespace devlib
