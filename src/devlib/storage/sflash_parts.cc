#include "devlib/storage/sflash_parts.h"

#include <array>

namespace devlib {
namespace {

constexpr uint32_t kKiB = 1024;

// Capacities are the parts' real sizes; only the page size is used when writing.
constexpr std::array<SFlashPart, 12> kParts{{
    {"MX25L512E-512Kbit", 0xC2, 0x20, 0x10, 256, 64 * kKiB},
    {"MX25L5121E-512Kbit", 0xC2, 0x22, 0x10, 32, 64 * kKiB},
    {"MX25L1021E-1Mbit", 0xC2, 0x22, 0x11, 256, 128 * kKiB},
    {"MX25L1006E-1Mbit", 0xC2, 0x20, 0x11, 256, 128 * kKiB},
    {"MX25L3206E-32Mbit", 0xC2, 0x20, 0x16, 256, 4096 * kKiB},
    {"Pm25LD512C-512Kbit", 0x7F, 0x9D, 0x20, 256, 64 * kKiB},
    {"WinBond 20X10 - 1Mbit", 0xEF, 0x30, 0x11, 256, 128 * kKiB},
    {"WinBond 20X20 - 2Mbit", 0xEF, 0x30, 0x12, 256, 256 * kKiB},
    {"WinBond 20X40 - 4Mbit", 0xEF, 0x30, 0x13, 256, 512 * kKiB},
    {"WinBond 20X80 - 8Mbit", 0xEF, 0x30, 0x14, 256, 1024 * kKiB},
    {"ZBit 25VQ40", 0x5E, 0x60, 0x13, 256, 512 * kKiB},
    {"ZBit 25VQ20", 0x5E, 0x60, 0x12, 256, 256 * kKiB},
}};

}  // namespace

std::span<const SFlashPart> SFlashParts() {
  return kParts;
}

const SFlashPart* SFlashFindPart(std::span<const uint8_t, 3> id) {
  for (const SFlashPart& part : kParts) {
    if (part.manufacturer == id[0] && part.memory_type == id[1] && part.capacity_code == id[2]) {
      return &part;
    }
  }
  return nullptr;
}

}  // namespace devlib
