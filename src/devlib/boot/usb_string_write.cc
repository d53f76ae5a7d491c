// Writing a USB string into a generation-1 chip's EEPROM.
#include <array>
#include <vector>

#include "devlib/boot/boot_memory.h"
#include "devlib/boot/usb_strings_gen1.h"
#include "devlib/boot/write_protect.h"
#include "platform/clock.h"
#include "platform/tick_timer.h"

namespace devlib::usb_strings_gen1 {
namespace {

using namespace boot_memory;

// Addresses from B, the start of the descriptor area.
constexpr std::array<uint32_t, 3> kCheckedAt = {0x0D, 0x0F, 0x11};
constexpr uint32_t kPresenceAt = 0x12;
constexpr uint32_t kSlotOffsetAt = 10;  // + 2 × slot; the length byte follows it

struct Slot {
  uint32_t number;
  uint8_t offset;  // of the descriptor from B
};
// By type; each slot's descriptor area holds the longest string.
constexpr std::array<Slot, kTypeCount> kSlots = {{{2, 0x94}, {1, 0x6A}, {3, 0xBE}}};

constexpr uint32_t kPauseMs = 5;
constexpr uint32_t kRetryLimitMs = 3000;

// The EEPROM answers nothing during the write cycle that follows each stored byte, so every
// access after the first write waits it out: attempts 5 ms apart, for up to 3000 ms from the
// first. The last attempt's status.
template <typename Step>
HResult Retried(Step step) {
  port::TickTimer timer;
  for (;;) {
    const HResult status = step();
    port::Sleep(kPauseMs);
    if (status == S_OK || timer.Reached(kRetryLimitMs)) return status;
  }
}

HResult ReadByte(int index, uint32_t address, uint8_t* value) {
  return EepromRead(index, address, std::span(value, 1));
}

// L, 3, then the text in UTF-16LE; nothing at all for an empty text.
std::vector<uint8_t> Descriptor(std::u16string_view text) {
  if (text.empty()) return {};
  std::vector<uint8_t> bytes{static_cast<uint8_t>(2 * text.size() + 2), kDescriptorType};
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// Steps with the protection lifted: find the area, claim the slot, write the descriptor.
HResult Update(int index, int type, const std::vector<uint8_t>& descriptor) {
  BootHeader header{};
  HResult status = EepromRead(index, 0, header);
  if (status != S_OK) return status;
  const uint32_t base = PageAddress(header[1], kDescriptorBase);

  uint8_t value = 0;
  for (const uint32_t at : kCheckedAt) {
    status = ReadByte(index, base + at, &value);
    if (status != S_OK) return status;
  }
  uint8_t presence = 0;
  status = ReadByte(index, base + kPresenceAt, &presence);
  if (status != S_OK) return status;
  status = Retried([&] { return EepromWriteByte(index, base + kPresenceAt, presence); });
  if (status != S_OK) return status;

  const Slot& slot = kSlots[static_cast<size_t>(type)];
  const uint32_t offset_at = base + kSlotOffsetAt + 2 * slot.number;
  status = Retried([&] { return EepromWriteByte(index, offset_at, slot.offset); });
  if (status != S_OK) return status;
  uint8_t offset = 0;
  status = Retried([&] { return ReadByte(index, offset_at, &offset); });
  if (status != S_OK) return status;
  const auto length = static_cast<uint8_t>(descriptor.size());
  status = Retried([&] { return EepromWriteByte(index, offset_at + 1, length); });
  if (status != S_OK) return status;

  for (size_t i = 0; i < descriptor.size(); ++i) {
    const uint32_t at = base + offset + static_cast<uint32_t>(i);
    status = Retried([&] { return EepromWriteByte(index, at, descriptor[i]); });
    if (status != S_OK) return status;
  }
  return S_OK;
}

}  // namespace

HResult Write(int index, int type, std::u16string_view text) {
  // Refused before anything reaches the device.
  if (!ValidType(type) || text.size() > kMaxChars) return E_FAIL;
  bool flash = false;
  const HResult status = ReadBootSource(index, &flash);
  if (status != S_OK) return status;
  if (flash) return E_FAIL;

  WriteProtectLift lift(index);
  if (lift.lifted() != WriteProtectStep::kDone) return E_FAIL;
  const HResult updated = Update(index, type, Descriptor(text));
  // An EEPROM left writable is a failure even when the string went in.
  if (lift.Restore() != WriteProtectStep::kDone) return E_FAIL;
  return updated;
}

}  // namespace devlib::usb_strings_gen1
