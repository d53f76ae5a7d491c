// What the variant-0 operations share: requests to the maker's unit on its node, and the
// 32-byte control block.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "devlib/base/guid.h"
#include "devlib/transport/vidxu.h"

namespace devlib {

using XuBlock = std::array<uint8_t, kXuBlockBytes>;

const Guid& VidxuUnitSet();
uint32_t VidxuUnitNode();
int VidxuSet(void* handle, uint8_t selector, std::span<const uint8_t> data);
int VidxuGet(void* handle, uint8_t selector, std::span<uint8_t> data);

}  // namespace devlib
