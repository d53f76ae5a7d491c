// A mutex shared by name between processes, owned per thread and recursive for its owner.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace port {

class NamedMutex {
 public:
  virtual ~NamedMutex() = default;
  // Waits at most timeout_ms; true when this thread now owns the mutex (once more if it already
  // did). A mutex left by a dead owner is acquired, as Windows hands over an abandoned one.
  virtual bool Wait(uint32_t timeout_ms) = 0;
  // Gives up one level of ownership; the last release frees it for other threads and processes.
  virtual void Release() = 0;
  // True when the mutex already existed in some process when this one opened it.
  virtual bool AlreadyExisted() const = 0;
};

// Opens or creates the named mutex; null when that fails.
std::unique_ptr<NamedMutex> CreateNamedMutex(std::string_view name);

}  // namespace port
