/*
 * Takes a file lock by opening the file without sharing and keeping the handle; destroying the
 * returned object closes the handle and so releases the lock.
 */
#include "platform/file_lock.h"

#include <windows.h>

namespace port {
namespace {

class Win32FileLock final : public FileLock {
 public:
  explicit Win32FileLock(HANDLE handle) : handle_(handle) {}
  // A copy would close the same handle twice.
  Win32FileLock(const Win32FileLock&) = delete;
  Win32FileLock& operator=(const Win32FileLock&) = delete;
  ~Win32FileLock() override { CloseHandle(handle_); }

 private:
  const HANDLE handle_;
};

}  // namespace

// A missing file is created and stays after the lock is released. *error is written only on
// failure.
std::unique_ptr<FileLock> TryLockFile(const std::filesystem::path& file, std::string* error) {
  // No sharing: a second open, in this process or another, fails while this handle lives.
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    *error = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION
                 ? "in use by another program"
                 : "cannot be locked (error " + std::to_string(code) + ")";
    return nullptr;
  }
  return std::make_unique<Win32FileLock>(handle);
}

}  // namespace port
