// The DevSettings record: the DeviceConfig block with its strings in the ANSI code page.
#include <algorithm>
#include <array>
#include <cstring>

#include "devlib/base/chip.h"
#include "devlib/base/requests.h"
#include "devlib/storage/pvc2.h"
#include "platform/code_page.h"

namespace devlib {
namespace {

// A block cleared from its start up to the reserved bytes, which keep their flash values.
constexpr size_t kRebuiltBytes = offsetof(DeviceConfig, Reserved);

void SlotToAnsi(const UsbStringSlot& slot, char (&field)[kDevSettingsTextBytes]) {
  std::array<char16_t, kPvc2MaxStringChars> text{};
  const size_t chars = Pvc2_SlotText(slot, text);
  std::fill(std::begin(field), std::end(field), '\0');
  // Room is left for the terminator.
  port::CurrentCodePage().FromUtf16(std::u16string_view(text.data(), chars),
                                    std::span(field, kDevSettingsTextBytes - 1));
}

// The record's field up to its NUL, or all of it when the caller left none.
void AnsiToSlot(const char (&field)[kDevSettingsTextBytes], UsbStringSlot& slot) {
  const std::string_view ansi(field, strnlen(field, kDevSettingsTextBytes));
  std::array<char16_t, kPvc2MaxStringChars> text{};
  // What does not fit is cut off; the length says how much went in.
  const size_t chars = port::CurrentCodePage().ToUtf16(ansi, text);
  slot.bLength = static_cast<uint8_t>(2 * chars + 2);
  slot.bDescriptorType = kUsbStringDescriptorType;
  Pvc2_PutSlotText(slot, std::u16string_view(text.data(), chars));
}

// The IDs, the version, the setting bytes and words and the extended settings, which the
// record and the block name alike and hold as they are.
template <typename From, typename To>
void CopyCarriedValues(const From& from, To& to) {
  to.Vid = from.Vid;
  to.Pid = from.Pid;
  to.FwVersion = from.FwVersion;
  to.SettingByte1 = from.SettingByte1;
  to.SettingByte2 = from.SettingByte2;
  to.SettingWord1 = from.SettingWord1;
  to.SettingWord2 = from.SettingWord2;
  to.SettingWord3 = from.SettingWord3;
  to.SettingWord4 = from.SettingWord4;
  std::copy(std::begin(from.SettingBytes), std::end(from.SettingBytes), to.SettingBytes);
  std::copy(std::begin(from.ExtSettings), std::end(from.ExtSettings), to.ExtSettings);
}

}  // namespace

int Pvc2_GetDevSettings(int index, DevSettings* settings) {
  DeviceConfigState state;
  if (settings == nullptr || !Pvc2_LoadConfig(index, &state)) return 0;
  const DeviceConfig& config = state.Config;
  DevSettings record{};
  std::strncpy(record.ChipName, Pvc2_ChipName(state.ChipKind), kDevSettingsTextBytes - 1);
  SlotToAnsi(config.String1, record.String1);
  SlotToAnsi(config.String0, record.String0);
  SlotToAnsi(config.String2, record.String2);
  SlotToAnsi(config.String4, record.String4);
  CopyCarriedValues(config, record);
  record.ChipGen = 5;
  record.ChipKind = state.ChipKind;
  *settings = record;
  return 1;
}

int Pvc2_SetDevSettings(int index, const DevSettings& settings) {
  DeviceConfigState state;
  if (!Pvc2_LoadConfig(index, &state)) return 0;
  DeviceConfig& config = state.Config;
  std::fill_n(RecordBytes(config).begin(), kRebuiltBytes, 0);
  config.Signature = uint32_t{kPvc2SignatureHigh} << 16 | kMakerVid;
  AnsiToSlot(settings.String1, config.String1);
  AnsiToSlot(settings.String0, config.String0);
  AnsiToSlot(settings.String2, config.String2);
  AnsiToSlot(settings.String4, config.String4);
  CopyCarriedValues(settings, config);
  return Pvc2_StoreConfig(index, state);
}

}  // namespace devlib
