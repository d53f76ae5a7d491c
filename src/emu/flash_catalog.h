// The SPI NOR flash parts the emulator can fit, by JEDEC ID and by name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace emu {

struct FlashPart {
  const char* name;   // the part's full label
  const char* model;  // the short model name, also accepted as a name
  uint32_t jedec_id;  // manufacturer << 16 | memory type << 8 | capacity code
  uint32_t capacity;  // bytes
  uint32_t page_size;
};

// What a flash of a given ID looks like; IDs outside the catalogue get these.
inline constexpr uint32_t kUnknownFlashCapacity = 512 * 1024;
inline constexpr uint32_t kUnknownFlashPageSize = 256;

std::span<const FlashPart> FlashCatalog();
const FlashPart* FindFlashPart(uint32_t jedec_id);
// Matches the full label or the model, ignoring case, spaces and punctuation.
const FlashPart* FindFlashPartByName(std::string_view name);

}  // namespace emu
