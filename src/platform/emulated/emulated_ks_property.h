// The KS port's side of the emulator's property-set front ends (vendor video, BDA): where their
// filters are listed, their topology's node types, and a filter-level property request.
#pragma once

#include <cstdint>
#include <span>

#include "emu/ks_front_end.h"
#include "platform/ks.h"

namespace port {

Guid KsCategoryGuid(emu::KsCategory category);
Guid KsNodeTypeGuid(emu::KsNodeKind kind);

// A request without a node to the filter's property set. The whole property is read before
// data is written, since they may be one buffer. A refused request is a stall.
HResult EmulatedFilterProperty(emu::KsPropertyFrontEnd& front_end, const KsPropertyHeader& header,
                               std::span<const uint8_t> property, std::span<uint8_t> data,
                               uint32_t* bytes_returned);

}  // namespace port
