// Settings in the registry under HKEY_CURRENT_USER: string values as REG_SZ, 32-bit values as
// REG_DWORD. The registry replaces a value whole, so a crash never leaves half of one.
#include "platform/settings.h"

#include <windows.h>

#include "platform/win32/ansi_text.h"

namespace port {
namespace {

// A string value is a line of text; anything larger is not ours and is not read.
constexpr DWORD kMaxStringBytes = 1 << 20;

// The wide form of a value name or text; nullopt when it does not convert or holds a NUL, which
// a REG_SZ cannot carry.
std::optional<std::wstring> WideText(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::wstring wide = win32::ToWide(text);
  if (wide.empty() && !text.empty()) return std::nullopt;
  return wide;
}

class RegistryKey final : public SettingsKey {
 public:
  explicit RegistryKey(HKEY key) : key_(key) {}
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() override { RegCloseKey(key_); }

  std::optional<std::string> ReadString(std::string_view name) override {
    const std::optional<std::wstring> wide_name = WideText(name);
    if (!wide_name) return std::nullopt;
    std::wstring text(64, L'\0');
    for (;;) {
      DWORD type = 0;
      DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
      const LONG result = RegQueryValueExW(key_, wide_name->c_str(), nullptr, &type,
                                           reinterpret_cast<BYTE*>(text.data()), &bytes);
      if (result == ERROR_MORE_DATA && type == REG_SZ && bytes <= kMaxStringBytes) {
        text.resize(bytes / sizeof(wchar_t) + 1);
        continue;
      }
      if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
      // The stored terminator is optional, and the text ends at the first NUL as Windows reads it.
      text.resize(bytes / sizeof(wchar_t));
      if (const size_t nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
      break;
    }
    std::string ansi = win32::ToAnsi(text);
    if (ansi.empty() && !text.empty()) return std::nullopt;
    return ansi;
  }

  std::optional<uint32_t> ReadDword(std::string_view name) override {
    const std::optional<std::wstring> wide_name = WideText(name);
    if (!wide_name) return std::nullopt;
    DWORD type = 0;
    DWORD value = 0;
    DWORD bytes = sizeof value;
    if (RegQueryValueExW(key_, wide_name->c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &bytes) != ERROR_SUCCESS ||
        type != REG_DWORD || bytes != sizeof value) {
      return std::nullopt;
    }
    return value;
  }

  bool WriteString(std::string_view name, std::string_view value) override {
    const std::optional<std::wstring> wide_name = WideText(name);
    const std::optional<std::wstring> wide_value = WideText(value);
    if (!wide_name || !wide_value) return false;
    const DWORD bytes = static_cast<DWORD>((wide_value->size() + 1) * sizeof(wchar_t));
    return Store(*wide_name, REG_SZ, reinterpret_cast<const BYTE*>(wide_value->c_str()), bytes);
  }

  bool WriteDword(std::string_view name, uint32_t value) override {
    const std::optional<std::wstring> wide_name = WideText(name);
    if (!wide_name) return false;
    const DWORD dword = value;
    return Store(*wide_name, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof dword);
  }

 private:
  // Durable on return, as the port promises.
  bool Store(const std::wstring& name, DWORD type, const BYTE* data, DWORD bytes) {
    return RegSetValueExW(key_, name.c_str(), 0, type, data, bytes) == ERROR_SUCCESS &&
           RegFlushKey(key_) == ERROR_SUCCESS;
  }

  const HKEY key_;
};

class RegistrySettings final : public Settings {
 public:
  std::unique_ptr<SettingsKey> OpenKey(std::string_view path) override {
    const std::optional<std::vector<std::string>> parts = SplitKeyPath(path);
    if (!parts) return nullptr;
    std::wstring wide_path;
    for (const std::string& part : *parts) {
      const std::optional<std::wstring> wide = WideText(part);
      if (!wide) return nullptr;
      if (!wide_path.empty()) wide_path += L'\\';
      wide_path += *wide;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, wide_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return nullptr;
    }
    return std::make_unique<RegistryKey>(key);
  }
};

}  // namespace

Settings& SystemSettings() {
  static RegistrySettings settings;
  return settings;
}

}  // namespace port
