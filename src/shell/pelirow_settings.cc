#include "shell/pelirow_settings.h"

#include <memory>

#include "platform/settings.h"

namespace shell {
namespace {

// The value is read into a buffer of this many bytes, its terminating NUL included.
constexpr size_t kFileNameBufferBytes = 1024;

}  // namespace

std::optional<std::string> LoadFirmwareFileName() {
  const std::unique_ptr<port::SettingsKey> key = port::CurrentSettings().OpenKey(kSettingsKeyPath);
  if (!key) return std::nullopt;
  std::optional<std::string> name = key->ReadString(kFileNameValue);
  if (!name || name->size() >= kFileNameBufferBytes || name->find('\0') != std::string::npos) {
    return std::string();
  }
  return name;
}

void SaveSettings(std::string_view file_name) {
  const std::unique_ptr<port::SettingsKey> key = port::CurrentSettings().OpenKey(kSettingsKeyPath);
  if (!key) return;
  key->WriteString(kFileNameValue, file_name);
  key->WriteDword(kLayoutValue, 1);
  key->WriteDword(kDeviceSettingValue, 1);
}

}  // namespace shell
