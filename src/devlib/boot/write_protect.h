// The boot memory's write protection: bit 7 of GPIO register 0x80 drives the memory's
// write-protect pin, whose level reads back through register 0x84. While the pin is high an
// EEPROM acknowledges writes and stores nothing. Every writer of a boot memory lifts it with
// these calls, on the device it writes, and restores it on every path.
#pragma once

#include <cstdint>
#include <optional>

#include "devlib/base/status.h"

namespace devlib {

enum class WriteProtectStep : uint8_t {
  kDone,
  kReadFailed,   // register 0x84 could not be read: nothing was written
  kWriteFailed,  // register 0x80 did not take the new value
};

// Reads the GPIO levels, clears bit 7 and writes them to the outputs.
WriteProtectStep ovVidHidCls_Dev_LiftWriteProtect(int index);
// Reads the GPIO levels again, sets bit 7 and writes them to the outputs.
WriteProtectStep ovVidHidCls_Dev_RestoreWriteProtect(int index);

// Lifted for one scope, restored when the scope ends unless Restore has been called.
class WriteProtectLift {
 public:
  explicit WriteProtectLift(int index)
      : index_(index), lifted_(ovVidHidCls_Dev_LiftWriteProtect(index)) {}
  ~WriteProtectLift() { Restore(); }
  WriteProtectLift(const WriteProtectLift&) = delete;
  WriteProtectLift& operator=(const WriteProtectLift&) = delete;

  WriteProtectStep lifted() const { return lifted_; }
  // Only the first call reaches the device; later ones repeat its result.
  WriteProtectStep Restore() {
    if (!restored_) restored_ = ovVidHidCls_Dev_RestoreWriteProtect(index_);
    return *restored_;
  }

 private:
  const int index_;
  const WriteProtectStep lifted_;
  std::optional<WriteProtectStep> restored_;
};

}  // namespace devlib
