#include "history/locked_file.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>

namespace history {
namespace {

constexpr auto kRetry = std::chrono::milliseconds(5);

// The lock is a byte far past any data: Windows' locks keep other handles out of the range
// they cover, and the records must stay readable to a reader waiting for it.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

std::string SystemMessage(DWORD code) {
  return std::system_category().message(static_cast<int>(code));
}

bool Failed(std::string* error) {
  *error = SystemMessage(GetLastError());
  return false;
}

class LockedHandle final : public LockedFile {
 public:
  explicit LockedHandle(HANDLE handle) : handle_(handle) {}
  LockedHandle(const LockedHandle&) = delete;
  LockedHandle& operator=(const LockedHandle&) = delete;
  ~LockedHandle() override {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (locked_) UnlockFileEx(handle_, 0, 1, 0, &at);
    CloseHandle(handle_);
  }

  bool Lock(bool exclusive, int wait_ms) {
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      OVERLAPPED at{};
      at.OffsetHigh = kLockOffsetHigh;
      if (LockFileEx(handle_, flags, 0, 1, 0, &at)) break;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kRetry);
    }
    locked_ = true;
    return true;
  }

  bool LastByte(char* byte, std::string* error) override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) return Failed(error);
    *byte = '\n';
    if (size.QuadPart == 0) return true;
    OVERLAPPED at{};
    const uint64_t last = static_cast<uint64_t>(size.QuadPart) - 1;
    at.Offset = static_cast<DWORD>(last);
    at.OffsetHigh = static_cast<DWORD>(last >> 32);
    DWORD read = 0;
    return ReadFile(handle_, byte, 1, &read, &at) && read == 1 ? true : Failed(error);
  }
  bool Write(const std::string& text, std::string* error) override {
    DWORD written = 0;
    if (!WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size())
      return Failed(error);
    return true;
  }
  bool ReadAll(std::string* text, std::string* error) override {
    char buffer[65536];
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(handle_, buffer, sizeof buffer, &read, nullptr)) return Failed(error);
      if (read == 0) return true;
      text->append(buffer, read);
    }
  }

 private:
  const HANDLE handle_;
  bool locked_ = false;
};

}  // namespace

std::unique_ptr<LockedFile> LockedFile::Open(const std::filesystem::path& path, Mode mode,
                                             int wait_ms, std::string* error) {
  const bool append = mode == Mode::kAppend;
  const HANDLE handle =
      CreateFileW(path.c_str(), append ? FILE_APPEND_DATA | GENERIC_READ : GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  append ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (append || (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND))
      *error = path.string() + ": " + SystemMessage(code);
    return nullptr;
  }
  auto file = std::make_unique<LockedHandle>(handle);
  if (!file->Lock(append, wait_ms)) {
    *error = path.string() + ": held by another program";
    return nullptr;
  }
  return file;
}

}  // namespace history
