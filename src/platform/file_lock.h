// An exclusive lock on a file, held by this process until the lock is destroyed; the system
// drops it when the process ends, however it ends.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace port {

class FileLock {
 public:
  virtual ~FileLock() = default;
};

// Creates the file when missing and locks it without waiting; null with *error ("in use by
// another program", or the system's reason) when it cannot.
std::unique_ptr<FileLock> TryLockFile(const std::filesystem::path& file, std::string* error);

}  // namespace port
