// The vendor extension units a video-class device may carry; the row index is the device's
// XuVariant, and each row names the slot of the library state that holds its KS node id.
#pragma once

#include <array>

#include "devlib/base/guid.h"

namespace devlib {

struct XuVariantInfo {
  const char* name;  // for log lines
  Guid propertySet;  // the extension unit's property set
  int nodeIdSlot;    // index into LibraryState::xu_node_id
};

inline constexpr int kXuVariantCount = 3;

inline constexpr std::array<XuVariantInfo, kXuVariantCount> kXuVariants{{
    {"ORVEX UVC",
     {0x5A215226, 0x3289, 0x4156, {0x89, 0x4A, 0x5C, 0x55, 0x7C, 0xDF, 0x96, 0x64}},
     0},
    {"VX5210 UVC",
     {0xAAB8F252, 0x8ED1, 0x4972, {0x8C, 0xED, 0x96, 0xB1, 0x7F, 0x04, 0x40, 0x8B}},
     1},
    {"ZEKTA UVC",
     {0xC66D125B, 0x0480, 0x0844, {0x8C, 0x26, 0xB8, 0x36, 0x3A, 0x84, 0xDE, 0x63}},
     2},
}};

// The row of a variant, or null for a value outside the table.
constexpr const XuVariantInfo* FindXuVariant(int variant) {
  return variant >= 0 && variant < kXuVariantCount ? &kXuVariants[variant] : nullptr;
}

}  // namespace devlib
