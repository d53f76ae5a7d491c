#include "devlib/core/i2c_prepare.h"

#include <algorithm>
#include <utility>

#include "devlib/base/chip.h"
#include "devlib/core/dispatch.h"

namespace devlib {
namespace {

// Clears bit 2 of register 6 before the EEPROM is reached; a failure leaves it to the transfer.
void PrepareRegister6(void* handle) {
  RegRequest reg;
  reg.Index = kRegBusMode;
  reg.Len = 1;
  if (!DispatchRegRead(handle, &reg)) return;
  reg.Value = reg.Value & 0xFF & ~kBusModeEepromBit;
  DispatchRegWrite(handle, &reg);
}

uint16_t AddressModeFlags(uint8_t dev) {
  const std::lock_guard lock(g_addr_modes_lock);
  for (const I2cAddrMode& mode : g_library.i2c_addr_modes) {
    if (mode.address == dev) return mode.mode;
  }
  return 0;
}

bool TakesBootEepromPath(const DeviceEntry& slot, BootEepromRule rule, uint8_t dev) {
  if (dev != kBootEepromAddr) return false;
  return rule != BootEepromRule::kGen1PrepareAndSwap || slot.ChipGen == 1;
}

}  // namespace

void PrepareI2cRequest(const DeviceEntry& slot, BootEepromRule rule, uint8_t dev,
                       std::span<uint8_t> sub, I2cRequest& request) {
  request.DevAddr = dev;
  if (TakesBootEepromPath(slot, rule, dev)) {
    PrepareRegister6(slot.Handle);
    if (rule != BootEepromRule::kPrepare && sub.size() >= 2) std::swap(sub[0], sub[1]);
    request.Flags = 0;
  } else {
    request.Flags = AddressModeFlags(dev);
  }
  if (!sub.empty()) {
    request.Flags |= kI2cFlagSubAddr;
    request.SubAddrLen = static_cast<uint8_t>(sub.size());
    std::copy(sub.begin(), sub.end(), request.SubAddr);
  }
}

}  // namespace devlib
