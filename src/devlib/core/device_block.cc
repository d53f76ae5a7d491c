// The device block of a combined flash image: generation-5 and -6 chips look for the maker's
// vendor ID at fixed places behind the image header before they take the image as theirs.
#include <algorithm>
#include <array>
#include <cstdio>

#include "devlib/base/chip.h"
#include "devlib/core/entry_points.h"

namespace devlib {
namespace {

// Offsets inside the block; the block itself starts 16 bytes into the combined image.
constexpr size_t kVidMarkerAt = 0x10;
constexpr size_t kSignatureAt = 0x14;
constexpr size_t kSecondVidMarkerAt = 0x10 + 3072;
constexpr std::array<uint8_t, 4> kSignature{0xAA, 0xBB, 0xCC, 0x00};

const DeviceEntry* UsedSlot(int index) {
  const DeviceEntry* slot = DeviceSlot(index);
  return slot != nullptr && slot->Handle != nullptr ? slot : nullptr;
}

// Four upper-case hexadecimal digits, no terminator.
std::array<uint8_t, 4> VidDigits() {
  std::array<char, 5> text{};
  std::snprintf(text.data(), text.size(), "%04X", static_cast<unsigned>(kMakerVid));
  return {static_cast<uint8_t>(text[0]), static_cast<uint8_t>(text[1]),
          static_cast<uint8_t>(text[2]), static_cast<uint8_t>(text[3])};
}

}  // namespace

int ovVidHidCls_GetDeviceBlockSize(int index) {
  const DeviceEntry* slot = UsedSlot(index);
  if (slot == nullptr) return 0;
  return slot->ChipGen == 5 || slot->ChipGen == 6 ? kDeviceBlockBytes : 0;
}

int ovVidHidCls_BuildDeviceBlock(int index, std::span<uint8_t> dest) {
  const int size = ovVidHidCls_GetDeviceBlockSize(index);
  if (size == 0 || dest.size() < static_cast<size_t>(size)) return 0;
  const std::span<uint8_t> block = dest.first(static_cast<size_t>(size));
  std::fill(block.begin(), block.end(), 0);
  const std::array<uint8_t, 4> vid = VidDigits();
  std::copy(vid.begin(), vid.end(), block.begin() + kVidMarkerAt);
  std::copy(kSignature.begin(), kSignature.end(), block.begin() + kSignatureAt);
  std::copy(vid.begin(), vid.end(), block.begin() + kSecondVidMarkerAt);
  return size;
}

}  // namespace devlib
