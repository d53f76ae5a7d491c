// What the application asks of the device table.
#include <algorithm>

#include "devlib/core/chip_gen.h"
#include "devlib/core/dispatch.h"
#include "devlib/core/library_mutex.h"
#include "devlib/core/log.h"
#include "devlib/core/vid_pid.h"
#include "devlib/ovvidhidcls.h"

namespace devlib {
namespace {

const DeviceEntry* UsedSlot(int index) {
  const DeviceEntry* slot = DeviceSlot(index);
  return slot != nullptr && slot->Handle != nullptr ? slot : nullptr;
}

}  // namespace

int ovVidHidCls_GetDevCount() {
  return g_library.device_kind == DeviceKind::None ? 0 : g_library.device_count;
}

int ovVidHidCls_GetUnusedDevCount() {
  return g_library.unused_devices;
}

uint8_t ovVidHidCls_GetDevKind() {
  return static_cast<uint8_t>(g_library.device_kind);
}

int ovVidHidCls_GetDevChipGen(int index, uint8_t* gen) {
  if (gen == nullptr) return 0;
  *gen = kChipGenDefault;
  const DeviceEntry* slot = UsedSlot(index);
  if (slot == nullptr) return 0;
  const LibraryLock lock(kMutexWaitMs);
  if (!lock) {
    // %S takes a wide string, in the C library as on Windows; ISO C++ does not list it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    Log("[%S] mutex time-out ", L"ovVidHidCls_GetDevChipGen");
#pragma GCC diagnostic pop
    return 0;
  }
  switch (slot->XuVariant) {
    case 1:
      *gen = 2;
      break;
    case 2:
      *gen = 3;
      break;
    default: {
      // Kinds without a chip-id request, and a failed request, leave generation 1.
      uint8_t asked = kChipGenDefault;
      if (DispatchChipGen(slot->Handle, &asked)) *gen = asked;
      break;
    }
  }
  return 1;
}

int ovVidHidCls_GetDevPath(int index, std::span<char16_t, kDevPathOutChars> out) {
  const DeviceEntry* slot = UsedSlot(index);
  if (slot == nullptr || g_library.device_kind != DeviceKind::VideoClass) return 0;
  // Up to the path's terminator, zero after it.
  const auto end = std::find(slot->DevicePath.begin(), slot->DevicePath.end(), u'\0');
  std::fill(std::copy(slot->DevicePath.begin(), end, out.begin()), out.end(), u'\0');
  return 1;
}

HResult ovVidHidCls_Dev_GetVidPid(int index, int* vid, int* pid) {
  const DeviceEntry* slot = UsedSlot(index);
  if (slot == nullptr || vid == nullptr || pid == nullptr) return E_FAIL;
  const VidPid ids = ParseVidPid(slot->DevicePath);
  *vid = ids.vid;
  *pid = ids.pid;
  return S_OK;
}

HResult ovVidHidCls_GetVidPid(int* vid, int* pid) {
  return ovVidHidCls_Dev_GetVidPid(0, vid, pid);
}

}  // namespace devlib
