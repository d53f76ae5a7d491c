#include "support/memory_settings.h"

namespace testing_support {

class MemorySettingsKey final : public port::SettingsKey {
 public:
  MemorySettingsKey(MemorySettings& store, std::string path)
      : store_(store), path_(std::move(path)) {}

  std::optional<std::string> ReadString(std::string_view name) override {
    const std::optional<MemorySettings::Value> value = store_.Get(path_, name);
    if (!value || !std::holds_alternative<std::string>(*value)) return std::nullopt;
    return std::get<std::string>(*value);
  }
  std::optional<uint32_t> ReadDword(std::string_view name) override {
    const std::optional<MemorySettings::Value> value = store_.Get(path_, name);
    if (!value || !std::holds_alternative<uint32_t>(*value)) return std::nullopt;
    return std::get<uint32_t>(*value);
  }
  bool WriteString(std::string_view name, std::string_view value) override {
    return Write(name, std::string(value));
  }
  bool WriteDword(std::string_view name, uint32_t value) override { return Write(name, value); }

 private:
  bool Write(std::string_view name, MemorySettings::Value value) {
    std::lock_guard lock(store_.mutex_);
    if (store_.writes_fail_) return false;
    store_.keys_[path_].insert_or_assign(std::string(name), std::move(value));
    ++store_.write_count_;
    return true;
  }

  MemorySettings& store_;
  const std::string path_;
};

std::unique_ptr<port::SettingsKey> MemorySettings::OpenKey(std::string_view path) {
  if (!port::SplitKeyPath(path)) return nullptr;
  std::lock_guard lock(mutex_);
  if (open_fails_) return nullptr;
  keys_.try_emplace(std::string(path));
  return std::make_unique<MemorySettingsKey>(*this, std::string(path));
}

void MemorySettings::SetOpenFails(bool fails) {
  std::lock_guard lock(mutex_);
  open_fails_ = fails;
}

void MemorySettings::SetWritesFail(bool fails) {
  std::lock_guard lock(mutex_);
  writes_fail_ = fails;
}

std::optional<MemorySettings::Value> MemorySettings::Get(std::string_view path,
                                                         std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto key = keys_.find(path);
  if (key == keys_.end()) return std::nullopt;
  const auto value = key->second.find(name);
  if (value == key->second.end()) return std::nullopt;
  return value->second;
}

void MemorySettings::Set(std::string_view path, std::string_view name, Value value) {
  std::lock_guard lock(mutex_);
  keys_[std::string(path)].insert_or_assign(std::string(name), std::move(value));
}

int MemorySettings::WriteCount() const {
  std::lock_guard lock(mutex_);
  return write_count_;
}

}  // namespace testing_support
