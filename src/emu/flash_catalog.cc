#include "emu/flash_catalog.h"

#include <array>
#include <cctype>
#include <string>

namespace emu {
namespace {

constexpr uint32_t kKiB = 1024;

constexpr std::array<FlashPart, 12> kParts{{
    {"MX25L512E-512Kbit", "MX25L512E", 0xC22010, 64 * kKiB, 256},
    {"MX25L5121E-512Kbit", "MX25L5121E", 0xC22210, 64 * kKiB, 32},
    {"MX25L1021E-1Mbit", "MX25L1021E", 0xC22211, 128 * kKiB, 256},
    {"MX25L1006E-1Mbit", "MX25L1006E", 0xC22011, 128 * kKiB, 256},
    {"MX25L3206E-32Mbit", "MX25L3206E", 0xC22016, 4096 * kKiB, 256},
    {"Pm25LD512C-512Kbit", "Pm25LD512C", 0x7F9D20, 64 * kKiB, 256},
    {"WinBond 20X10 - 1Mbit", "20X10", 0xEF3011, 128 * kKiB, 256},
    {"WinBond 20X20 - 2Mbit", "20X20", 0xEF3012, 256 * kKiB, 256},
    {"WinBond 20X40 - 4Mbit", "20X40", 0xEF3013, 512 * kKiB, 256},
    {"WinBond 20X80 - 8Mbit", "20X80", 0xEF3014, 1024 * kKiB, 256},
    {"ZBit 25VQ40", "25VQ40", 0x5E6013, 512 * kKiB, 256},
    {"ZBit 25VQ20", "25VQ20", 0x5E6012, 256 * kKiB, 256},
}};

std::string Fold(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) out.push_back(static_cast<char>(std::tolower(u)));
  }
  return out;
}

}  // namespace

std::span<const FlashPart> FlashCatalog() {
  return kParts;
}

const FlashPart* FindFlashPart(uint32_t jedec_id) {
  for (const FlashPart& part : kParts) {
    if (part.jedec_id == jedec_id) return &part;
  }
  return nullptr;
}

const FlashPart* FindFlashPartByName(std::string_view name) {
  const std::string folded = Fold(name);
  if (folded.empty()) return nullptr;
  for (const FlashPart& part : kParts) {
    if (folded == Fold(part.name) || folded == Fold(part.model)) return &part;
  }
  // "WinBond 20X40" without the size suffix.
  for (const FlashPart& part : kParts) {
    const std::string_view label = part.name;
    const auto dash = label.find(" - ");
    if (dash != std::string_view::npos && folded == Fold(label.substr(0, dash))) return &part;
  }
  return nullptr;
}

}  // namespace emu
