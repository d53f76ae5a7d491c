#include "devlib/core/dispatch.h"

#include "devlib/base/chip.h"

#include "devlib/transport/hidreg.h"

namespace devlib {
namespace {

// The operation `member` of the current kind, or null.
template <typename Op>
Op Find(Op TransportOps::*member) {
  const TransportOps* ops = TransportFor(g_library.device_kind);
  return ops != nullptr ? ops->*member : nullptr;
}

template <typename Op, typename Record>
int Run(Op TransportOps::*member, void* handle, Record* record) {
  const Op op = Find(member);
  return op != nullptr ? op(handle, record) : 0;
}

// A generation-1 bridge selects its I2C bus mode in register 6, bits 1..0; the address-mode
// flags of the request say which. The addressed device's generation decides; with none known
// the mode cannot be set.
bool SetI2cBusMode(void* handle, const I2cRequest& request) {
  const uint16_t flags = request.Flags;
  if ((flags & (kI2cFlagBusMode2 | kI2cFlagBusMode1)) == 0) return true;
  const uint8_t gen = ChipGenOfHandle(handle);
  if (gen == kChipGenUnknown) return false;
  if (gen != 1) return true;
  RegRequest reg;
  reg.Index = 6;
  reg.Len = 1;
  if (!DispatchRegRead(handle, &reg)) return false;
  const uint32_t mode = (flags & kI2cFlagBusMode2) != 0 ? 2 : 1;
  reg.Value = (reg.Value & 0xFC) | mode;
  return DispatchRegWrite(handle, &reg) != 0;
}

int RunI2c(int (*TransportOps::*member)(void*, I2cRequest*), void* handle, I2cRequest* request) {
  const auto op = Find(member);
  if (op == nullptr || request == nullptr) return 0;
  if (!SetI2cBusMode(handle, *request)) return 0;
  return op(handle, request);
}

int RunHidI2cEx(int (*op)(void*, I2cRequest*, bool), void* handle, I2cRequest* request) {
  if (g_library.device_kind != DeviceKind::HidClass || request == nullptr) return 0;
  if (!SetI2cBusMode(handle, *request)) return 0;
  return op(handle, request, true);
}

}  // namespace

int DispatchRegRead(void* handle, RegRequest* request) {
  return Run(&TransportOps::reg_read, handle, request);
}
int DispatchRegWrite(void* handle, RegRequest* request) {
  return Run(&TransportOps::reg_write, handle, request);
}
int DispatchI2cRead(void* handle, I2cRequest* request) {
  return RunI2c(&TransportOps::i2c_read, handle, request);
}
int DispatchI2cWrite(void* handle, I2cRequest* request) {
  return RunI2c(&TransportOps::i2c_write, handle, request);
}
int DispatchHidI2cReadEx(void* handle, I2cRequest* request) {
  return RunHidI2cEx(hidreg_I2cReadEx, handle, request);
}
int DispatchHidI2cWriteEx(void* handle, I2cRequest* request) {
  return RunHidI2cEx(hidreg_I2cWriteEx, handle, request);
}
int DispatchSpiCmdRead(void* handle, SpiCmdRequest* request) {
  return Run(&TransportOps::spi_cmd_read, handle, request);
}
int DispatchSpiCmdWrite(void* handle, SpiCmdRequest* request) {
  return Run(&TransportOps::spi_cmd_write, handle, request);
}
int DispatchCustomCmdRead(void* handle, CustomCmdBuffer* buffer) {
  return Run(&TransportOps::custom_cmd_read, handle, buffer);
}
int DispatchCustomCmdWrite(void* handle, CustomCmdBuffer* buffer) {
  return Run(&TransportOps::custom_cmd_write, handle, buffer);
}
int DispatchParamRead(void* handle, RegRequest* request) {
  return Run(&TransportOps::param_read, handle, request);
}
int DispatchParamWrite(void* handle, RegRequest* request) {
  return Run(&TransportOps::param_write, handle, request);
}
bool DispatchHasChipGen() {
  return Find(&TransportOps::chip_gen) != nullptr;
}
int DispatchChipGen(void* handle, uint8_t* gen) {
  return Run(&TransportOps::chip_gen, handle, gen);
}

}  // namespace devlib
