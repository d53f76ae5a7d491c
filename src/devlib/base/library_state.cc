/*
 * Holds the device table and each thread's current slot, and looks entries up by index, which
 * reaches all 24 slots, or by handle, which sees only the first device_count entries.
 */
#include "devlib/base/library_state.h"

#include <algorithm>

#include "devlib/base/chip.h"

namespace devlib {

constinit LibraryState g_library{};
std::mutex g_addr_modes_lock;

namespace {

constinit thread_local int t_current_device = 0;

}  // namespace

int CurrentDeviceIndex() {
  return t_current_device;
}

void SetCurrentDevice(int index) {
  t_current_device = index;
}

DeviceEntry* DeviceSlot(int index) {
  if (index < 0 || index >= kMaxDevices) return nullptr;
  return &g_library.devices[static_cast<size_t>(index)];
}

uint8_t ChipGenOfHandle(const void* handle) {
  if (handle == nullptr) return kChipGenUnknown;
  // The clamp keeps the scan inside the array whatever the count holds.
  const int count = std::clamp(g_library.device_count, 0, kMaxDevices);
  for (int i = 0; i < count; ++i) {
    const DeviceEntry& slot = g_library.devices[static_cast<size_t>(i)];
    if (slot.Handle == handle) return slot.ChipGen;
  }
  return kChipGenUnknown;
}

void ResetLibraryStateForTest() {
  g_library = LibraryState{};
  // Other threads keep the index they last set.
  t_current_device = 0;
}

}  // namespace devlib
