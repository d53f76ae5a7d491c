#include "emu/memory_image.h"

#include "platform/file_io.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace emu {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

}  // namespace

bool LoadImageFile(const fs::path& file, std::span<uint8_t> memory, std::string* error) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (status.type() == fs::file_type::not_found) {
    std::fill(memory.begin(), memory.end(), 0xFF);
    return true;
  }
  if (ec || !fs::is_regular_file(status)) {
    SetError(error, file.string() + ": not a readable file");
    return false;
  }
  const uintmax_t size = fs::file_size(file, ec);
  if (ec) {
    SetError(error, file.string() + ": " + ec.message());
    return false;
  }
  if (size != memory.size()) {
    SetError(error, file.string() + ": " + std::to_string(size) + " bytes, the memory holds " +
                        std::to_string(memory.size()));
    return false;
  }
  File in(std::fopen(file.string().c_str(), "rb"));
  std::vector<uint8_t> bytes(memory.size());
  if (!in || std::fread(bytes.data(), 1, bytes.size(), in.get()) != bytes.size()) {
    SetError(error, file.string() + ": cannot be read");
    return false;
  }
  std::copy(bytes.begin(), bytes.end(), memory.begin());
  return true;
}

bool SaveImageFile(const fs::path& file, std::span<const uint8_t> memory, std::string* error) {
  std::string message;
  if (port::WriteFileAtomically(file.string(), memory, &message)) return true;
  SetError(error, std::move(message));
  return false;
}

bool ImageStore::Load(std::span<uint8_t> eeprom, std::span<uint8_t> flash, uint8_t* flash_status,
                      std::string* error) {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec || !fs::is_directory(dir_, ec)) {
    SetError(error, dir_.string() + ": cannot be used as a state folder");
    return false;
  }
  std::string reason;
  if (!lock_) lock_ = port::TryLockFile(lock_file(), &reason);
  if (!lock_) {
    SetError(error, dir_.string() + (reason == "in use by another program"
                                         ? ": the state folder is in use by another program"
                                         : ": the state folder cannot be locked: " + reason));
    return false;
  }
  std::vector<uint8_t> eeprom_bytes(eeprom.size());
  std::vector<uint8_t> flash_bytes(flash.size());
  uint8_t status = *flash_status;
  if (!LoadImageFile(eeprom_file(), eeprom_bytes, error) ||
      !LoadImageFile(flash_file(), flash_bytes, error)) {
    return false;
  }
  if (fs::exists(flash_status_file(), ec) &&
      !LoadImageFile(flash_status_file(), std::span(&status, 1), error)) {
    return false;
  }
  std::copy(eeprom_bytes.begin(), eeprom_bytes.end(), eeprom.begin());
  std::copy(flash_bytes.begin(), flash_bytes.end(), flash.begin());
  *flash_status = status;
  return true;
}

bool ImageStore::Save(std::span<const uint8_t> eeprom, std::span<const uint8_t> flash,
                      uint8_t flash_status, std::string* error) const {
  std::string first_error;
  bool ok = true;
  const auto save = [&](const fs::path& file, std::span<const uint8_t> bytes) {
    ok = SaveImageFile(file, bytes, ok ? &first_error : nullptr) && ok;
  };
  save(eeprom_file(), eeprom);
  save(flash_file(), flash);
  save(flash_status_file(), std::span(&flash_status, 1));
  if (!ok) SetError(error, first_error);
  return ok;
}

}  // namespace emu
