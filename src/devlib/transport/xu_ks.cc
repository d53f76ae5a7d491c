// The KS primitives of every extension-unit transfer, and the unit's transfer-length control.
#include <algorithm>
#include <array>

#include "devlib/base/library_state.h"
#include "devlib/transport/vidxu.h"
#include "devlib/transport/vidxu_unit.h"
#include "devlib/transport/xu_ks.h"
#include "platform/ks.h"

namespace devlib {
namespace {

// The longest control of the extension units (the ZEKTA data block).
constexpr size_t kMaxSetBytes = 256;

// Turns the shared primitive's bool into the 1 or 0 of the xu_ functions. Any non-negative result
// counts as success here, while the bridge protocol accepts S_OK only.
int Request(void* handle, const Guid& set, uint32_t node, uint32_t selector, uint32_t type,
            std::span<uint8_t> data) {
  return xu_KsRequest(static_cast<port::KsControl*>(handle), set, node, selector, type, data,
                      port::Succeeded)
             ? 1
             : 0;
}

}  // namespace

bool xu_KsRequest(port::KsControl* control, const Guid& set, uint32_t node, uint32_t selector,
                  uint32_t type, std::span<uint8_t> data, KsAccepted accepted) {
  if (control == nullptr) return false;
  // The topology flag makes the request address a node inside the filter, so callers pass only the
  // get or set type.
  const auto property = port::MakeKspNode(set, selector, type | port::kKsPropertyTopology, node);
  uint32_t returned = 0;
  return accepted(control->KsProperty(property, data, &returned));
}

// A node whose type cannot be read is skipped and the scan goes on. The values returned are
// topology indexes, usable as node numbers in a request. Their order matters: xub_FindXuNode takes
// the first.
std::vector<uint32_t> ks_DevSpecificNodes(port::KsFilter* filter) {
  std::vector<uint32_t> nodes;
  port::KsRef<port::KsTopology> topology;
  if (!port::Succeeded(filter->QueryTopology(topology.Out())) || !topology) return nodes;
  uint32_t count = 0;
  if (!port::Succeeded(topology->NodeCount(&count))) return nodes;
  for (uint32_t i = 0; i < count; ++i) {
    Guid type;
    if (port::Succeeded(topology->NodeType(i, &type)) && type == port::kNodeTypeDevSpecific)
      nodes.push_back(i);
  }
  return nodes;
}

const Guid& VidxuUnitSet() {
  return kXuVariants[0].propertySet;
}

uint32_t VidxuUnitNode() {
  return XuUnitNode(kXuVariants[0]);
}

// Fixes property set and node to the variant-0 unit, so only the selector varies. Devices of other
// variants go through xu_KsSet with their own entry.
int VidxuSet(void* handle, uint8_t selector, std::span<const uint8_t> data) {
  return xu_KsSet(handle, VidxuUnitSet(), VidxuUnitNode(), selector, data);
}

int VidxuGet(void* handle, uint8_t selector, std::span<uint8_t> data) {
  return xu_KsGet(handle, VidxuUnitSet(), VidxuUnitNode(), selector, data);
}

int xu_KsGet(void* handle, const Guid& set, uint32_t node, uint32_t selector,
             std::span<uint8_t> data) {
  return Request(handle, set, node, selector, port::kKsPropertyGet, data);
}

int xu_KsSet(void* handle, const Guid& set, uint32_t node, uint32_t selector,
             std::span<const uint8_t> data) {
  // The port takes one buffer type for both directions; a set goes from a copy.
  std::array<uint8_t, kMaxSetBytes> bytes{};
  // Longer data is refused before the copy, which would otherwise run past the array. Only
  // data.size() bytes are sent, not the zeros behind them.
  if (data.size() > bytes.size()) return 0;
  std::copy(data.begin(), data.end(), bytes.begin());
  return Request(handle, set, node, selector, port::kKsPropertySet,
                 std::span(bytes).first(data.size()));
}

// The length applies to the transfers that follow, so it is set before them and put back after. An
// SPI write of 1 command and 4 data bytes sets 3 + 1 + 4 = 8.
int vidxu_SetXferLen(void* handle, uint8_t value) {
  const uint8_t data[1] = {value};
  return VidxuSet(handle, XU_XFER_LEN, data);
}

// One byte is the resting length. Code that set another must call this on its failure paths too,
// as the SPI steps do.
int vidxu_ResetXferLen(void* handle) {
  return vidxu_SetXferLen(handle, 1);
}

}  // namespace devlib
