// The library's locks. One lock per device serialises the traffic to that device from every thread
// and process that uses the library, while requests to different devices run at the same time:
// it is named from the device's system path, which every program sees alike (table indexes may
// differ). The library mutex, one named mutex created before main, guards what devices share and
// stands in for a device that has no path; if a lock could not be created, every wait on it fails
// like a time-out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/named_mutex.h"

namespace devlib {

inline constexpr char kLibraryMutexName[] = "Orvex VideoClass HidClass Library";

// Time-outs of the entry points: custom commands and SPI command reads fail fast.
inline constexpr uint32_t kMutexWaitMs = 1000;
inline constexpr uint32_t kMutexWaitShortMs = 100;

// True when this thread now owns the mutex (once more if it already did).
bool WaitLibraryMutex(uint32_t timeout_ms);
// Gives up one level of a successful wait.
void ReleaseLibraryMutex();

// Holds the mutex for one request: `LibraryLock lock(kMutexWaitMs); if (!lock) return E_FAIL;`
class LibraryLock {
 public:
  explicit LibraryLock(uint32_t timeout_ms) : owned_(WaitLibraryMutex(timeout_ms)) {}
  ~LibraryLock() {
    if (owned_) ReleaseLibraryMutex();
  }
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

  explicit operator bool() const { return owned_; }

 private:
  const bool owned_;
};

// Opens the lock of slot index for the device at path (an empty path: the slot takes the library
// mutex). Discovery calls it for every device it keeps, on the initialising thread, while no
// request runs; CloseDeviceMutexes, at the library's close, drops them all.
void OpenDeviceMutex(int index, std::u16string_view path);
void CloseDeviceMutexes();
// The name of a device's lock: the library mutex's, then a hash of the path (case folded, as the
// system compares paths), since a path holds characters a lock name may not.
std::string DeviceMutexName(std::u16string_view path);

// Holds a device's lock for one request, as LibraryLock holds the library mutex.
class DeviceLock {
 public:
  DeviceLock(int index, uint32_t timeout_ms);
  ~DeviceLock();
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

  explicit operator bool() const { return mutex_ != nullptr; }

 private:
  port::NamedMutex* mutex_ = nullptr;  // held; null when the wait failed
};

// Emulated devices belong to this process alone: serialising them with other processes' device
// traffic only makes the short waits time out. Puts a mutex of this process's own in place.
void UsePrivateLibraryMutex();

// Tests only: whether device locks opened from now on are named (as a program's are) or private
// (as they are once emulated devices are in use); hands back the previous choice.
bool UseNamedDeviceMutexesForTest(bool named);

// Tests only: puts another mutex in place (null: as if creation had failed) and hands back the
// current one. Call it while no request is running.
std::unique_ptr<port::NamedMutex> ReplaceLibraryMutexForTest(
    std::unique_ptr<port::NamedMutex> mutex);

}  // namespace devlib
