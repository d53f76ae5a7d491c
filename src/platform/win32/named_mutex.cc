#include "platform/named_mutex.h"

#include <windows.h>

#include "platform/win32/ansi_text.h"

namespace port {
namespace {

// A Win32 mutex is already what the port promises: named across processes, owned per thread,
// recursive, and handed over when its owner dies (WAIT_ABANDONED).
class Win32NamedMutex final : public NamedMutex {
 public:
  Win32NamedMutex(HANDLE handle, bool existed) : handle_(handle), existed_(existed) {}
  Win32NamedMutex(const Win32NamedMutex&) = delete;
  Win32NamedMutex& operator=(const Win32NamedMutex&) = delete;
  ~Win32NamedMutex() override { CloseHandle(handle_); }

  bool Wait(uint32_t timeout_ms) override {
    const DWORD result = WaitForSingleObject(handle_, timeout_ms);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
  }
  // Fails harmlessly for a thread that does not own it.
  void Release() override { ReleaseMutex(handle_); }
  bool AlreadyExisted() const override { return existed_; }

 private:
  const HANDLE handle_;
  const bool existed_;
};

}  // namespace

std::unique_ptr<NamedMutex> CreateNamedMutex(std::string_view name) {
  // An empty name makes a mutex private to its handle.
  const std::wstring wide = win32::ToWide(name);
  if ((wide.empty() && !name.empty()) || wide.find(L'\0') != std::wstring::npos) return nullptr;
  const HANDLE handle = CreateMutexW(nullptr, FALSE, wide.empty() ? nullptr : wide.c_str());
  if (handle == nullptr) return nullptr;
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  return std::make_unique<Win32NamedMutex>(handle, existed);
}

}  // namespace port
