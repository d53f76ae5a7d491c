// Worker threads with Windows-style exit codes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace port {

// The exit code of a thread that has not ended yet (STILL_ACTIVE).
inline constexpr uint32_t kStillActive = 259;

class Thread {
 public:
  virtual ~Thread() = default;
  // kStillActive while the thread runs, then the value its function returned.
  virtual uint32_t ExitCode() const = 0;
  bool StillActive() const { return ExitCode() == kStillActive; }
  // Waits at most timeout_ms for the thread to end; true when it has ended.
  virtual bool Wait(uint32_t timeout_ms) = 0;
};

// Starts fn on a new thread; null when the thread cannot be created. The thread runs to its end
// even when every handle to it has been dropped.
std::shared_ptr<Thread> StartThread(std::function<uint32_t()> fn);

}  // namespace port
