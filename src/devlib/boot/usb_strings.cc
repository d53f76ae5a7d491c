// The USB string entry points by chip generation, and the generation-1 read.
#include <algorithm>
#include <array>

#include "devlib/base/library_state.h"
#include "devlib/boot/boot_generations.h"
#include "devlib/boot/boot_memory.h"
#include "devlib/boot/boot_queries.h"
#include "devlib/boot/usb_strings_gen1.h"

namespace devlib {
namespace {

using namespace boot_memory;

constexpr uint32_t kPresenceAt = 0x66;
constexpr uint32_t kSlotOffsetsAt = 0x5E;  // one offset byte every two bytes, by slot
// Where each type's slot number sits in the presence byte.
constexpr std::array<int, usb_strings_gen1::kTypeCount> kPresenceShift = {2, 0, 4};

const DeviceEntry* UsedSlot(int index) {
  const DeviceEntry* slot = DeviceSlot(index);
  return slot != nullptr && slot->Handle != nullptr ? slot : nullptr;
}

}  // namespace

namespace usb_strings_gen1 {

HResult Read(int index, int type, std::span<char16_t, kUsbStringChars> out) {
  if (!ValidType(type)) return E_FAIL;
  // Asked like the write asks it, though the strings live in the EEPROM either way.
  bool flash = false;
  HResult status = ReadBootSource(index, &flash);
  if (status != S_OK) return status;
  BootHeader header{};
  status = EepromRead(index, 0, header);
  if (status != S_OK) return status;
  const uint8_t page = header[1];
  uint8_t presence = 0;
  status = EepromRead(index, PageAddress(page, kPresenceAt), std::span(&presence, 1));
  if (status != S_OK) return status;

  std::array<char16_t, kUsbStringChars> text{};
  const unsigned slot = (presence >> kPresenceShift[static_cast<size_t>(type)]) & 0x03;
  if (slot != 0) {
    uint8_t offset = 0;
    status = EepromRead(index, PageAddress(page, kSlotOffsetsAt + 2 * slot), std::span(&offset, 1));
    if (status != S_OK) return status;
    const uint32_t descriptor = PageAddress(page, kDescriptorBase + offset);
    uint8_t length = 0;
    status = EepromRead(index, descriptor, std::span(&length, 1));
    if (status != S_OK) return status;
    // A length below the descriptor's own two bytes holds no text; an odd last byte is no
    // whole character.
    const size_t chars = length > 2 ? (length - 2u) / 2 : 0;
    std::array<uint8_t, 2 * kUsbStringChars> bytes{};
    status = EepromRead(index, descriptor + 2, std::span(bytes).first(2 * chars));
    if (status != S_OK) return status;
    for (size_t i = 0; i < chars; ++i)
      text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  std::copy(text.begin(), text.end(), out.begin());
  return S_OK;
}

}  // namespace usb_strings_gen1

HResult ovVidHidCls_Dev_GetUsbString(int index, int type,
                                     std::span<char16_t, kUsbStringChars> out) {
  const DeviceEntry* slot = UsedSlot(index);
  if (slot == nullptr || out.data() == nullptr) return E_FAIL;
  switch (slot->ChipGen) {
    case 1:
      return usb_strings_gen1::Read(index, type, out);
    case 2:
      return UsbStringReadGen2(index, type, out);
    case 5:
      return UsbStringReadGen5(index, type, out);
    default:
      return E_FAIL;
  }
}

HResult ovVidHidCls_GetUsbString(int type, std::span<char16_t, kUsbStringChars> out) {
  return ovVidHidCls_Dev_GetUsbString(0, type, out);
}

HResult ovVidHidCls_Dev_SetUsbString(int index, int type, std::u16string_view text) {
  const DeviceEntry* slot = UsedSlot(index);
  if (slot == nullptr) return E_FAIL;
  switch (slot->ChipGen) {
    case 1:
      return usb_strings_gen1::Write(index, type, text);
    case 2:
      return UsbStringWriteGen2(index, type, text);
    case 5:
      return UsbStringWriteGen5(index, type, text);
    default:
      return E_FAIL;
  }
}

HResult ovVidHidCls_SetUsbString(int type, std::u16string_view text) {
  return ovVidHidCls_Dev_SetUsbString(0, type, text);
}

}  // namespace devlib
