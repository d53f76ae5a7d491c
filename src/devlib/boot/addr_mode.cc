// The I2C address-mode table: the flags that requests to each I2C device carry, as the boot
// memory lists them, extended by probing and by the caller.
#include <algorithm>
#include <array>

#include "devlib/boot/boot_memory.h"
#include "devlib/boot/boot_queries.h"
#include "devlib/core/access_slot.h"
#include "devlib/core/dispatch.h"

namespace devlib {
namespace {

using namespace boot_memory;

constexpr uint32_t kModeDefault = 1;
// Four addresses, then their four modes.
using StoredTable = std::array<uint8_t, 2 * kI2cAddrModeSlots>;
constexpr uint32_t kFlashTableAt = 0x18;   // in the configuration block
constexpr uint32_t kEepromTableAt = 0x6C;  // in the configuration page

HResult LoadStoredTable(StoredTable& table) {
  BootHeader header{};
  if (BootsFromFlash(0)) {
    const HResult status = FlashRead(0, 0, header);
    if (status != S_OK) return status;
    return FlashRead(0, FlashConfigBlock(header) + kFlashTableAt, table);
  }
  PrepareEeprom(0);
  const HResult status = DispatchEepromRead(0, 0, header);
  if (status != S_OK) return status;
  return DispatchEepromRead(0, PageAddress(header[1], kEepromTableAt), table);
}

// Whether dev acknowledges a one-byte read on device 0's bus.
bool Answers(uint8_t dev) {
  return RunOnSlot(0, kMutexWaitMs, CurrentDevice::kSet, [dev](DeviceEntry& slot) {
           I2cRequest request;
           request.Flags = kI2cFlagSubAddr;
           request.DevAddr = dev;
           request.DataLen = 1;
           return DispatchI2cRead(slot.Handle, &request) != 0;
         }) == S_OK;
}

// Requests to any device read the table, so it changes under its own lock.
template <typename Change>
bool Update(Change change) {
  const std::lock_guard lock(g_addr_modes_lock);
  change(g_library.i2c_addr_modes);
  return true;
}

using Modes = std::array<I2cAddrMode, kI2cAddrModeSlots>;

const I2cAddrMode* Find(const Modes& modes, uint8_t dev) {
  const auto* found = std::find_if(modes.begin(), modes.end(),
                                   [dev](const I2cAddrMode& mode) { return mode.address == dev; });
  return found != modes.end() ? found : nullptr;
}

}  // namespace

HResult ovVidHidCls_I2C_GetAddrMode(uint8_t dev, uint32_t* mode) {
  if (mode == nullptr) return E_FAIL;
  if (dev == kEepromAddr) {
    *mode = kModeDefault;
    return S_OK;
  }
  const DeviceEntry* slot = DeviceSlot(0);
  if (slot == nullptr || slot->Handle == nullptr) return E_FAIL;

  StoredTable stored{};
  const HResult status = LoadStoredTable(stored);
  if (status != S_OK) return status;
  Modes modes{};
  for (size_t i = 0; i < modes.size(); ++i)
    modes[i] = {stored[i], stored[kI2cAddrModeSlots + i]};
  if (!Update([&](Modes& table) { table = modes; })) return E_FAIL;

  // An unlisted device that answers gets the default mode in slot 0.
  if (Find(modes, dev) == nullptr) {
    if (!Answers(dev)) return E_FAIL;
    modes[0] = {dev, static_cast<uint8_t>(kModeDefault)};
    if (!Update([&](Modes& table) { table[0] = modes[0]; })) return E_FAIL;
  }
  *mode = Find(modes, dev)->mode;
  return S_OK;
}

// A library busy past the wait leaves the table as it was; there is no result to say so.
void ovVidHidCls_I2C_SetAddrMode(uint8_t dev, uint8_t mode) {
  Update([&](Modes& table) { table[0] = {dev, mode}; });
}

}  // namespace devlib
