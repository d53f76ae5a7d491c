// The library mutex: one named mutex serialises all device traffic of every process that uses
// the library. It is created before main; if that failed, every wait fails like a time-out.
#pragma once

#include <cstdint>
#include <memory>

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

// Emulated devices belong to this process alone: serialising them with other processes' device
// traffic only makes the short waits time out. Puts a mutex of this process's own in place.
void UsePrivateLibraryMutex();

// Tests only: puts another mutex in place (null: as if creation had failed) and hands back the
// current one. Call it while no request is running.
std::unique_ptr<port::NamedMutex> ReplaceLibraryMutexForTest(
    std::unique_ptr<port::NamedMutex> mutex);

}  // namespace devlib
