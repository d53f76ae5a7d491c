#include "devlib/base/library_mutex.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace devlib {
namespace {

// Created on first use and never destroyed: the mutex is never closed, and no static destructor
// can find it gone. Reached through a function so that any static initialiser may use it.
std::atomic<port::NamedMutex*>& MutexSlot() {
  static std::atomic<port::NamedMutex*> mutex{port::CreateNamedMutex(kLibraryMutexName).release()};
  return mutex;
}

// Other processes must see the mutex from this program's start on, before any device work.
[[maybe_unused]] const bool g_created_at_start = (MutexSlot(), true);

}  // namespace

bool WaitLibraryMutex(uint32_t timeout_ms) {
  port::NamedMutex* mutex = MutexSlot().load();
  return mutex != nullptr && mutex->Wait(timeout_ms);
}

void ReleaseLibraryMutex() {
  if (port::NamedMutex* mutex = MutexSlot().load()) mutex->Release();
}

void UsePrivateLibraryMutex() {
  // The previous mutex stays alive, and reachable, for good: another thread may still be inside
  // a wait on it.
  static std::mutex retired_lock;
  static auto* retired = new std::vector<std::unique_ptr<port::NamedMutex>>;
  std::unique_ptr<port::NamedMutex> previous(
      MutexSlot().exchange(port::CreateNamedMutex("").release()));
  const std::lock_guard lock(retired_lock);
  retired->push_back(std::move(previous));
}

std::unique_ptr<port::NamedMutex> ReplaceLibraryMutexForTest(
    std::unique_ptr<port::NamedMutex> mutex) {
  return std::unique_ptr<port::NamedMutex>(MutexSlot().exchange(mutex.release()));
}

}  // namespace devlib
