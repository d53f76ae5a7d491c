// The KS primitives every extension-unit transport shares: one KSP_NODE request to a unit's
// node, and the device-specific nodes of a filter's topology, where units sit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "devlib/base/guid.h"
#include "platform/ks.h"

namespace devlib {

// The transports differ in which results count: any non-negative one, or S_OK only.
using KsAccepted = bool (*)(port::HResult);

// A request of type (KSPROPERTY_TYPE_GET or _SET; _TOPOLOGY is added) to node; data is what a
// set sends or a get fills. The byte count returned is not examined: the device answers with the
// control's length. False for a null control.
bool xu_KsRequest(port::KsControl* control, const Guid& set, uint32_t node, uint32_t selector,
                  uint32_t type, std::span<uint8_t> data, KsAccepted accepted);

// The device-specific nodes of the filter's topology, in node order; none when the topology
// cannot be read.
std::vector<uint32_t> ks_DevSpecificNodes(port::KsFilter* filter);

}  // namespace devlib
