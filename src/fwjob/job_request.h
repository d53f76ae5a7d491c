// The requests the dialog fills and a start operation reads once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window.h"

namespace fwjob {

inline constexpr uint8_t FW_JOB_BOOT = 1;
inline constexpr uint8_t FW_JOB_FLASH_SLOT = 4;
inline constexpr uint8_t FW_JOB_TWO_IMAGE = 5;

// The target of a request that names no one device: every device of the table for a download,
// the only device for an upload.
inline constexpr int FW_ALL_DEVICES = -1;

// Copies path into a NUL-terminated record field. A path that does not fit (or holds a NUL) is
// refused with a message in *error and the field is left as it was: a cut path would name
// another file.
template <size_t N>
bool fwjob_SetPath(std::array<char, N>& field, std::string_view path, std::string* error);

// True when the field holds its terminating NUL.
template <size_t N>
bool fwjob_PathTerminated(const std::array<char, N>& field) {
  return std::string_view(field.data(), N).find('\0') != std::string_view::npos;
}

struct FwJobFile {
  uint32_t size = 0;  // replaced by the start operation with the measured size
  std::array<char, 260> path{};

  bool SetPath(std::string_view p, std::string* error) { return fwjob_SetPath(path, p, error); }
};

struct FwJobRequest {
  port::Window* hWnd = nullptr;  // receives progress and owns the message boxes
  uint8_t kind = 0;
  std::array<FwJobFile, 2> file{};  // an empty path of file 1 means none
  std::array<uint8_t, 16> headerBlock{};
  uint8_t flashSlot = 0;
  uint8_t flashConfig = 0;  // bit 3 set: slots of 4 KiB, else 64 KiB
  uint8_t flashConfig2 = 0;
  uint8_t layout = 0;
  uint8_t deviceSetting = 0;
  uint32_t eraseWholeChip = 0;
  int target = FW_ALL_DEVICES;  // the device to write, or all of them
};

struct FwUploadRequest {
  port::Window* hWnd = nullptr;
  uint8_t kind = 0;
  uint32_t address = 0;  // 0xFFFF: the start of the active page
  uint32_t size = 0;
  std::array<char, 512> path{};
  uint8_t uploadFlag = 0;       // nonzero: the memory's own bytes, no checksum
  int target = FW_ALL_DEVICES;  // the device to read; FW_ALL_DEVICES: the only one attached

  bool SetPath(std::string_view p, std::string* error) { return fwjob_SetPath(path, p, error); }
};

}  // namespace fwjob
