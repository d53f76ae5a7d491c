#include "platform/thread.h"

#include <windows.h>

static_assert(port::kStillActive == STILL_ACTIVE);

namespace port {
namespace {

// The function travels to the new thread on the heap; the thread frees it.
DWORD WINAPI RunThread(void* parameter) {
  const std::unique_ptr<std::function<uint32_t()>> fn(
      static_cast<std::function<uint32_t()>*>(parameter));
  return (*fn)();
}

class Win32Thread final : public Thread {
 public:
  explicit Win32Thread(HANDLE handle) : handle_(handle) {}
  Win32Thread(const Win32Thread&) = delete;
  Win32Thread& operator=(const Win32Thread&) = delete;
  // Closing the handle leaves the thread running to its end.
  ~Win32Thread() override { CloseHandle(handle_); }

  uint32_t ExitCode() const override {
    DWORD code = STILL_ACTIVE;
    if (!GetExitCodeThread(handle_, &code)) return kStillActive;
    return code;
  }

  bool Wait(uint32_t timeout_ms) override {
    return WaitForSingleObject(handle_, timeout_ms) == WAIT_OBJECT_0;
  }

 private:
  const HANDLE handle_;
};

}  // namespace

std::shared_ptr<Thread> StartThread(std::function<uint32_t()> fn) {
  if (!fn) return nullptr;
  auto owned = std::make_unique<std::function<uint32_t()>>(std::move(fn));
  const HANDLE handle = CreateThread(nullptr, 0, RunThread, owned.get(), 0, nullptr);
  if (handle == nullptr) return nullptr;
  owned.release();  // the thread owns it now
  return std::make_shared<Win32Thread>(handle);
}

}  // namespace port
