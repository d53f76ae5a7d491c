// The extension unit of the current device as the library state records it. Beside the state
// rather than in discovery, so that the transports that read it need nothing above them.
#pragma once

#include <cstdint>

#include "devlib/core/library_state.h"
#include "devlib/core/xu_variants.h"

namespace devlib {

// The XU variant of the current device; -1 when no device is current.
inline int CurrentVariant() {
  const DeviceEntry* slot = DeviceSlot(g_library.current_device);
  return slot != nullptr ? slot->XuVariant : -1;
}

// The node id the library found for a unit.
inline uint32_t XuUnitNode(const XuVariantInfo& unit) {
  return static_cast<uint32_t>(g_library.xu_node_id[unit.nodeIdSlot]);
}

}  // namespace devlib
