// The dialog's remembered settings: the last firmware file name and the two fixed layout values,
// under one key of the current user's settings. Every failure is silent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

inline constexpr const char* kSettingsKeyPath = "Software\\Orvex\\Pelirow v1.0";
inline constexpr const char* kFileNameValue = "Firmware FileName";
inline constexpr const char* kLayoutValue = "EEPROM_LayoutConfig";
inline constexpr const char* kDeviceSettingValue = "EEPROM_DeviceSetting";

// The remembered file name: empty when the value is missing, not text or too long; nullopt
// when the key cannot be opened.
std::optional<std::string> LoadFirmwareFileName();

// Writes the file name (also an empty one), then the layout and the device setting, both 1.
void SaveSettings(std::string_view file_name);

}  // namespace shell
