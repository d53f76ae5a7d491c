#include "devlib/base/library_mutex.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "devlib/base/library_state.h"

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

// Set once emulated devices are in use: their locks are then this process's own as well.
std::atomic<bool> g_private{false};

// Written only while no request runs (discovery and close), read by every request.
std::array<std::unique_ptr<port::NamedMutex>, kMaxDevices> g_device_mutexes;

}  // namespace

bool WaitLibraryMutex(uint32_t timeout_ms) {
  port::NamedMutex* mutex = MutexSlot().load();
  return mutex != nullptr && mutex->Wait(timeout_ms);
}

void ReleaseLibraryMutex() {
  if (port::NamedMutex* mutex = MutexSlot().load()) mutex->Release();
}

void OpenDeviceMutex(int index, std::u16string_view path) {
  if (index < 0 || index >= kMaxDevices) return;
  auto& slot = g_device_mutexes[static_cast<size_t>(index)];
  slot.reset();
  if (path.empty()) return;
  slot = port::CreateNamedMutex(g_private.load() ? std::string() : DeviceMutexName(path));
}

void CloseDeviceMutexes() {
  for (auto& slot : g_device_mutexes)
    slot.reset();
}

std::string DeviceMutexName(std::u16string_view path) {
  // FNV-1a over the UTF-16 units, ASCII letters folded to lower case.
  uint64_t hash = 0xCBF29CE484222325u;
  for (char16_t unit : path) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    hash = (hash ^ (unit & 0xFFu)) * 0x100000001B3u;
    hash = (hash ^ (unit >> 8)) * 0x100000001B3u;
  }
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(kLibraryMutexName) + " device " + text;
}

DeviceLock::DeviceLock(int index, uint32_t timeout_ms) {
  port::NamedMutex* mutex = nullptr;
  if (index >= 0 && index < kMaxDevices) mutex = g_device_mutexes[static_cast<size_t>(index)].get();
  if (mutex == nullptr) mutex = MutexSlot().load();
  if (mutex != nullptr && mutex->Wait(timeout_ms)) mutex_ = mutex;
}

DeviceLock::~DeviceLock() {
  if (mutex_ != nullptr) mutex_->Release();
}

void UsePrivateLibraryMutex() {
  g_private = true;
  // The previous mutex stays alive, and reachable, for good: another thread may still be inside
  // a wait on it.
  static std::mutex retired_lock;
  static auto* retired = new std::vector<std::unique_ptr<port::NamedMutex>>;
  std::unique_ptr<port::NamedMutex> previous(
      MutexSlot().exchange(port::CreateNamedMutex("").release()));
  const std::lock_guard lock(retired_lock);
  retired->push_back(std::move(previous));
}

bool UseNamedDeviceMutexesForTest(bool named) {
  return !g_private.exchange(!named);
}

std::unique_ptr<port::NamedMutex> ReplaceLibraryMutexForTest(
    std::unique_ptr<port::NamedMutex> mutex) {
  return std::unique_ptr<port::NamedMutex>(MutexSlot().exchange(mutex.release()));
}

}  // namespace devlib
