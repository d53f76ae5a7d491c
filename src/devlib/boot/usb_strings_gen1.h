// USB strings in the EEPROM of a generation-1 chip. The configuration page P holds, from P:0x54
// on, the string descriptors (length, type 3, UTF-16LE text), an offset byte per string slot
// that points at its descriptor, and a presence byte that tells which slot holds each string.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "devlib/base/status.h"
#include "devlib/boot/boot_queries.h"

namespace devlib::usb_strings_gen1 {

inline constexpr int kTypeCount = 3;
inline constexpr uint32_t kDescriptorBase = 0x54;  // in the configuration page
inline constexpr uint8_t kDescriptorType = 3;
inline constexpr size_t kMaxChars = 14;  // a 30-byte descriptor

constexpr bool ValidType(int type) {
  return type >= 0 && type < kTypeCount;
}

// Reads the string; a string the presence byte does not list is empty.
HResult Read(int index, int type, std::span<char16_t, kUsbStringChars> out);
// Writes the descriptor into the slot of its type, with the EEPROM's write protection lifted
// for the update and set again afterwards, also when a step fails.
HResult Write(int index, int type, std::u16string_view text);

}  // namespace devlib::usb_strings_gen1
