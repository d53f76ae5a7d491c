// The SPI NOR flash parts the driver can identify, by their three JEDEC ID bytes.
#pragma once

#include <cstdint>
#include <span>

namespace devlib {

struct SFlashPart {
  const char* name;
  uint8_t manufacturer;
  uint8_t memory_type;
  uint8_t capacity_code;
  uint32_t page_size;  // bytes one page program may cover
  uint32_t capacity;   // bytes
};

// Every supported part, in lookup order.
std::span<const SFlashPart> SFlashParts();

// The first part whose three ID bytes all match; null for an unknown ID.
const SFlashPart* SFlashFindPart(std::span<const uint8_t, 3> id);

}  // namespace devlib
