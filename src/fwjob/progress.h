// Progress notifications from a worker to the window of its job: one posted message each, the
// code in wParam and a signed value in lParam.
#pragma once

#include <cstdint>

namespace fwjob {

inline constexpr uint32_t WM_FW_PROGRESS = 0x0400 + 1;  // WM_USER + 1

// Value: the page being written (0 or 1).
inline constexpr uint16_t PROG_DOWNLOAD_PHASE = 0;
// Value: bytes done in the current phase.
inline constexpr uint16_t PROG_DOWNLOAD_POS = 1;
// Value: the page being read back (0 or 1).
inline constexpr uint16_t PROG_VALIDATE_PHASE = 2;
// Value: bytes compared so far.
inline constexpr uint16_t PROG_VALIDATE_POS = 3;
// Value: the page being read (0 or 1).
inline constexpr uint16_t PROG_UPLOAD_PHASE = 4;
// Value: bytes read so far.
inline constexpr uint16_t PROG_UPLOAD_POS = 5;
// Value: total bytes of the phase that follows.
inline constexpr uint16_t PROG_RANGE = 6;
// Final codes, value 0: each worker posts exactly one of them.
inline constexpr uint16_t PROG_FILE_WRITE_FAIL = 7;
inline constexpr uint16_t PROG_UPLOAD_OK = 8;
inline constexpr uint16_t PROG_UPLOAD_FAIL = 9;
inline constexpr uint16_t PROG_DOWNLOAD_OK = 10;
inline constexpr uint16_t PROG_DOWNLOAD_FAIL = 11;
inline constexpr uint16_t PROG_ACCESS_FAIL = 12;
// Value: milliseconds since the worker started; 0 when the tick count went backwards.
inline constexpr uint16_t PROG_ELAPSED = 13;
// Value: total bytes to verify.
inline constexpr uint16_t PROG_VERIFY_RANGE = 14;
// Value: 0 mismatch or read failure, 1 verified.
inline constexpr uint16_t PROG_VERIFY_RESULT = 16;
// Value: index of the last sector to erase, or 1 for a whole-chip erase.
inline constexpr uint16_t PROG_ERASE_BEGIN = 17;
// Value: index of the sector just erased, or 1 for a whole-chip erase.
inline constexpr uint16_t PROG_ERASE_STEP = 18;
// Value: 0 erase failed, 1 erase done.
inline constexpr uint16_t PROG_ERASE_RESULT = 19;

// Value: one target device's result (FwDeviceResult::Value), posted for every target of a job
// before the job's final code.
inline constexpr uint16_t PROG_DEVICE_RESULT = 20;

// Whether code (with value) ends a worker's run: 7 to 12, or a failed verify or erase.
constexpr bool fwjob_IsFinalCode(uint32_t code, int32_t value) {
  return (code >= PROG_FILE_WRITE_FAIL && code <= PROG_ACCESS_FAIL) ||
         ((code == PROG_VERIFY_RESULT || code == PROG_ERASE_RESULT) && value == 0);
}

// Whether code carries a position within its phase (bytes or sectors done so far).
constexpr bool fwjob_IsPositionCode(uint32_t code) {
  return code == PROG_DOWNLOAD_POS || code == PROG_VALIDATE_POS || code == PROG_UPLOAD_POS ||
         code == PROG_ERASE_STEP;
}

// What one target device of a job came to.
struct FwDeviceResult {
  static constexpr uint8_t kNoFinalCode = 0xFF;
  // What the restore of its write protection did (devlib::WriteProtectStep's values).
  static constexpr uint8_t kProtectRestored = 0;
  static constexpr uint8_t kProtectReadFailed = 1;
  static constexpr uint8_t kProtectWriteFailed = 2;

  uint8_t index = 0;
  uint8_t finalCode = kNoFinalCode;
  uint8_t protect = kProtectRestored;

  bool Validated() const { return finalCode == PROG_DOWNLOAD_OK || finalCode == PROG_UPLOAD_OK; }
  // Validated and left protected.
  bool Passed() const { return Validated() && protect == kProtectRestored; }
  int32_t Value() const { return index | finalCode << 8 | protect << 16; }
  static FwDeviceResult FromValue(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
  }
  bool operator==(const FwDeviceResult&) const = default;
};

// Posts WM_FW_PROGRESS (wParam = code's low 16 bits) to the job's window; dropped while the job
// has none. Never waits for the receiver and reports nothing back. Inside a job's device scope
// the device's sink takes it instead.
void fwjob_PostProgress(uint32_t code, int32_t value);
// Straight to the job's window, whatever the scope.
void fwjob_PostToWindow(uint32_t code, int32_t value);

}  // namespace fwjob
