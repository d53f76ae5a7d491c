// Progress notifications from a worker to the window of its job: one posted message each, the
// code in wParam and a signed value in lParam.
#pragma once

#include <cstdint>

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

// Posts WM_FW_PROGRESS (wParam = code's low 16 bits) to the job's window; dropped while the job
// has none. Never waits for the receiver and reports nothing back.
void fwjob_PostProgress(uint32_t code, int32_t value);
