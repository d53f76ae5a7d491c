// What the application asks of the device table.
#include <algorithm>
#include <utility>

#include "devlib/base/chip.h"
#include "devlib/base/library_mutex.h"
#include "devlib/base/log.h"
#include "devlib/base/vid_pid.h"
#include "devlib/core/discovery.h"
#include "devlib/core/dispatch.h"
#include "devlib/core/entry_points.h"
#include "devlib/core/ks_category.h"
#include "platform/clock.h"
#include "platform/tick_timer.h"

namespace devlib {
namespace {

// How long a chip id that cannot be read is asked for again, and the pause between two asks.
constexpr uint32_t kChipIdRetryMs = 1000;
constexpr uint32_t kChipIdRetryPauseMs = 10;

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
  if (slot->XuVariant == 1 || slot->XuVariant == 2) {
    *gen = slot->XuVariant == 1 ? 2 : 3;  // told by the unit the device answers on
    return 1;
  }
  // Kinds without a chip-id request are generation 1.
  if (!DispatchHasChipGen()) return 1;
  // A chip id that cannot be read is asked again; a generation is never guessed, since the
  // register and I2C forms of the others differ.
  port::TickTimer timer;
  while (true) {
    {
      const DeviceLock lock(index, kMutexWaitMs);
      if (!lock) {
        // %S takes a wide string, in the C library as on Windows; ISO C++ does not list it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
        Log("[%S] mutex time-out ", L"ovVidHidCls_GetDevChipGen");
#pragma GCC diagnostic pop
        return 0;
      }
      uint8_t asked = kChipGenDefault;
      if (DispatchChipGen(slot->Handle, &asked)) {
        *gen = asked;
        return 1;
      }
    }
    if (timer.Reached(kChipIdRetryMs)) break;
    port::Sleep(kChipIdRetryPauseMs);
  }
  *gen = kChipGenUnknown;
  return 0;
}

int ovVidHidCls_GetDevRecordedChipGen(int index, uint8_t* gen) {
  if (gen == nullptr) return 0;
  const DeviceEntry* slot = UsedSlot(index);
  *gen = slot != nullptr ? slot->ChipGen : kChipGenUnknown;
  return *gen != kChipGenUnknown ? 1 : 0;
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

std::u16string DevicePathOf(int index) {
  const DeviceEntry* slot = UsedSlot(index);
  const TransportOps* ops = TransportFor(g_library.device_kind);
  std::u16string path;
  if (slot == nullptr || ops == nullptr) return path;
  if (ops->path != nullptr) {
    ops->path(slot->Handle, &path);
  } else {
    path = StringIn(slot->DevicePath);
  }
  return path;
}

int ovVidHidCls_Dev_GetIdentity(int index, DeviceIdentity* identity) {
  const DeviceEntry* slot = UsedSlot(index);
  const TransportOps* ops = TransportFor(g_library.device_kind);
  if (slot == nullptr || identity == nullptr || ops == nullptr) return 0;
  DeviceIdentity found;
  if (ops->identity != nullptr) {
    // A serial number may be asked of the device itself.
    const DeviceLock lock(index, kMutexWaitMs);
    if (!lock || !ops->identity(slot->Handle, &found)) return 0;
  } else {
    const auto end = std::find(slot->DevicePath.begin(), slot->DevicePath.end(), u'\0');
    found.path.assign(slot->DevicePath.begin(), end);
    // The system's list of capture devices knows the serial number; the unit does not.
    if (g_library.device_kind == DeviceKind::VideoClass && !found.path.empty())
      found.serial = CategoryDeviceSerial(port::kCategoryVideoInput, found.path);
  }
  *identity = std::move(found);
  return 1;
}

int ovVidHidCls_Dev_GetAttributes(int index, DeviceAttributes* attributes) {
  const DeviceEntry* slot = UsedSlot(index);
  const TransportOps* ops = TransportFor(g_library.device_kind);
  if (slot == nullptr || attributes == nullptr || ops == nullptr) return 0;
  DeviceAttributes found;
  found.kind = g_library.device_kind;
  found.variant = slot->XuVariant;
  found.gen = slot->ChipGen;
  if (ops->usb_ids != nullptr) {
    ops->usb_ids(slot->Handle, &found.vid, &found.pid);
  } else {
    const VidPid ids = ParseVidPid(slot->DevicePath);
    found.vid = static_cast<uint16_t>(ids.vid);
    found.pid = static_cast<uint16_t>(ids.pid);
  }
  *attributes = found;
  return 1;
}

HResult ovVidHidCls_GetVidPid(int* vid, int* pid) {
  return ovVidHidCls_Dev_GetVidPid(0, vid, pid);
}

}  // namespace devlib
