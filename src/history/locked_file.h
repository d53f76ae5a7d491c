// A history file under the system's lock for it: shared to read, exclusive to append, waited for
// a while when another program holds it. Reads and writes go through the locked handle. One
// implementation per system (linux/, win32/).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace history {

class LockedFile {
 public:
  enum class Mode { kRead, kAppend };

  // Null with *error when the file cannot be opened, or stays locked by another program for
  // wait_ms. A missing file to read is null with *error left empty: a history not begun.
  static std::unique_ptr<LockedFile> Open(const std::filesystem::path& path, Mode mode, int wait_ms,
                                          std::string* error);

  virtual ~LockedFile() = default;
  // The file's last byte, or '\n' for an empty file.
  virtual bool LastByte(char* byte, std::string* error) = 0;
  // Appends text with one write.
  virtual bool Write(const std::string& text, std::string* error) = 0;
  virtual bool ReadAll(std::string* text, std::string* error) = 0;
};

}  // namespace history
