// The current user's settings, organised like the registry: keys holding named string and
// 32-bit values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace port {

class SettingsKey {
 public:
  virtual ~SettingsKey() = default;
  // Each returns nullopt / false when the value is missing, of another type, or unreadable.
  virtual std::optional<std::string> ReadString(std::string_view name) = 0;
  virtual std::optional<uint32_t> ReadDword(std::string_view name) = 0;
  // Each write is durable on return: a crash leaves the old or the new key, never half of one.
  virtual bool WriteString(std::string_view name, std::string_view value) = 0;
  virtual bool WriteDword(std::string_view name, uint32_t value) = 0;
};

class Settings {
 public:
  virtual ~Settings() = default;
  // Opens the key at a backslash-separated path under the current user, creating it when
  // missing; null when it cannot be opened or created.
  virtual std::unique_ptr<SettingsKey> OpenKey(std::string_view path) = 0;
};

// The components of a backslash-separated key path; nullopt when a component is empty, "." or
// "..", or holds a '/' or a NUL, which no backend can store safely.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path);

Settings& SystemSettings();

// Installs the process-wide settings store; nullptr restores the system one. Not owned.
void InstallSettings(Settings* settings);
Settings& CurrentSettings();

}  // namespace port
