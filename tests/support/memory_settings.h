// Settings kept in memory, for tests: the same key-path rules as the real store, values kept
// with their type, and switches that make opening or writing fail.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "platform/settings.h"

namespace testing_support {

class MemorySettings : public port::Settings {
 public:
  using Value = std::variant<std::string, uint32_t>;

  std::unique_ptr<port::SettingsKey> OpenKey(std::string_view path) override;

  void SetOpenFails(bool fails);
  void SetWritesFail(bool fails);

  // What a key holds, for inspection and for staging values; path as given to OpenKey.
  std::optional<Value> Get(std::string_view path, std::string_view name) const;
  void Set(std::string_view path, std::string_view name, Value value);
  // Number of successful writes so far.
  int WriteCount() const;

 private:
  friend class MemorySettingsKey;
  using Key = std::map<std::string, Value, std::less<>>;

  mutable std::mutex mutex_;
  std::map<std::string, Key, std::less<>> keys_;
  bool open_fails_ = false;
  bool writes_fail_ = false;
  int write_count_ = 0;
};

}  // namespace testing_support
