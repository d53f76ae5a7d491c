// The raw files that keep a device's memories between runs: DIR/eeprom.bin and DIR/flash.bin,
// each exactly the size of its memory, and DIR/flash-status, the one byte of the flash's
// non-volatile status bits (its block protection survives a power cycle, as on the part).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "platform/file_lock.h"

namespace emu {

// Fills memory from file; a missing file leaves it erased (0xFF). A file of another size, or one
// that cannot be read, is refused with *error and memory is left as it was.
bool LoadImageFile(const std::filesystem::path& file, std::span<uint8_t> memory,
                   std::string* error);
// Writes a new file beside the old one and renames it over, so a crash never leaves half a file.
bool SaveImageFile(const std::filesystem::path& file, std::span<const uint8_t> memory,
                   std::string* error);

class ImageStore {
 public:
  explicit ImageStore(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // Creates the folder when missing, locks it for this store's lifetime (a second program on the
  // same folder is refused, rather than both running and the last save winning) and loads the
  // memories and the status byte (left as it is when its file is missing); on any error nothing
  // is loaded.
  bool Load(std::span<uint8_t> eeprom, std::span<uint8_t> flash, uint8_t* flash_status,
            std::string* error);
  // Saves all three; on error the first failure is reported and the other files are still saved.
  bool Save(std::span<const uint8_t> eeprom, std::span<const uint8_t> flash, uint8_t flash_status,
            std::string* error) const;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path eeprom_file() const { return dir_ / "eeprom.bin"; }
  std::filesystem::path flash_file() const { return dir_ / "flash.bin"; }
  std::filesystem::path flash_status_file() const { return dir_ / "flash-status"; }
  std::filesystem::path lock_file() const { return dir_ / ".lock"; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<port::FileLock> lock_;
};

}  // namespace emu
