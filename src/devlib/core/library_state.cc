#include "devlib/core/library_state.h"

namespace devlib {

constinit LibraryState g_library{};

DeviceEntry* DeviceSlot(int index) {
  if (index < 0 || index >= kMaxDevices) return nullptr;
  return &g_library.devices[static_cast<size_t>(index)];
}

void ResetLibraryStateForTest() {
  g_library = LibraryState{};
}

}  // namespace devlib
