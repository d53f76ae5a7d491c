// Library initialisation and close, over every kind or on one video-class device chosen by VID and
// PID. No COM apartment is entered here: the Windows kernel-streaming port enters COM for each of
// its calls and keeps alive the apartment the interfaces it hands out need.

#include <algorithm>
#include <memory>

#include "devlib/base/library_mutex.h"
#include "devlib/base/library_state.h"
#include "devlib/base/log.h"
#include "devlib/base/vid_pid.h"
#include "devlib/core/discovery.h"
#include "devlib/core/entry_points.h"
#include "devlib/core/ks_category.h"
#include "devlib/transport/hiddev.h"

namespace devlib {
namespace {

void LogBuildTime() {
  Log("LibBuildTime%s %s ", __DATE__, __TIME__);
}

// Runs the discovery of one kind; true when it kept a device.
bool Discover(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::HidClass:
      return hiddev_Discover() != 0;
    case DeviceKind::VideoClass:
      return DiscoverVideoClass() != 0;
    case DeviceKind::VendorVideo:
      return DiscoverVendorVideo() != 0;
    case DeviceKind::BdaVendor:
      return DiscoverBda() != 0;
    case DeviceKind::None:
      break;
  }
  return false;
}

void LogFound(const char* caller, DeviceKind kind) {
  switch (kind) {
    case DeviceKind::HidClass:
      Log("%s Is HID Device", caller);
      break;
    case DeviceKind::VideoClass:
      Log("%sIs Video Class Device", caller);
      break;
    case DeviceKind::VendorVideo:
      Log("%s Is Vendor Video Device", caller);
      break;
    case DeviceKind::BdaVendor:
      Log("%s Is BDA Vendor Device", caller);
      break;
    case DeviceKind::None:
      break;
  }
}

// What follows a successful discovery: the log line, and every device's lock and chip generation.
int Found(const char* caller, DeviceKind kind) {
  LogFound(caller, kind);
  for (int i = 0; i < g_library.device_count; ++i)
    OpenDeviceMutex(i, DevicePathOf(i));
  for (int i = 0; i < g_library.device_count; ++i)
    ovVidHidCls_GetDevChipGen(i, &g_library.devices[static_cast<size_t>(i)].ChipGen);
  return 1;
}

void Open() {
  LogBuildTime();
  if (g_library.device_kind != DeviceKind::None) ovVidHidCls_UnInit();
  g_library.unused_devices = 0;
}

}  // namespace

int ovVidHidCls_Init() {
  Open();
  for (const DeviceKind kind : {DeviceKind::HidClass, DeviceKind::VideoClass,
                                DeviceKind::VendorVideo, DeviceKind::BdaVendor}) {
    if (Discover(kind)) return Found("ovVidHidCls_Init", kind);
  }
  return 0;
}

int ovVidHidCls_Init_Ex(uint8_t kind) {
  Open();
  if (kind < 1 || kind > 4) return 0;
  const auto chosen = static_cast<DeviceKind>(kind);
  if (!Discover(chosen)) return 0;
  return Found("ovVidHidCls_Init_Ex", chosen);
}

void ovVidHidCls_UnInit() {
  if (g_library.device_kind == DeviceKind::None) return;
  const int count = std::clamp(g_library.device_count, 0, kMaxDevices);
  if (g_library.device_kind == DeviceKind::HidClass) {
    // The table only copies the set's handles.
    hiddev_CloseAll(&g_hid_handle_set);
  } else {
    for (int i = 0; i < count; ++i)
      ReleaseKsControl(g_library.devices[static_cast<size_t>(i)].Handle);
  }
  for (int i = 0; i < count; ++i)
    g_library.devices[static_cast<size_t>(i)].Handle = nullptr;
  g_library.device_kind = DeviceKind::None;
  g_library.device_count = 0;
  CloseDeviceMutexes();
}

// The video-class device with the maker's unit whose path carries this VID and PID, alone.
int ovVidHidCls_Init_VidPid(int vid, int pid) {
  if (g_library.device_kind != DeviceKind::None) ovVidHidCls_UnInit();
  auto list = std::make_unique<CategoryDeviceList>();
  if (!port::Succeeded(EnumCategoryDevices(port::kCategoryVideoInput, list.get()))) return 0;
  DeviceEntry& entry = g_library.devices[0];
  for (size_t i = 0; i < list->count; ++i) {
    port::KsRef<port::KsFilter> filter;
    BindCategoryFilter(port::kCategoryVideoInput, list->paths[i], filter.Out());
    port::KsControl* ks = nullptr;
    if (!filter || !FindXuNodeVariant0(filter.get(), &ks)) continue;
    const VidPid ids = ParseVidPid(list->paths[i]);
    if (ids.vid != vid || ids.pid != pid) {
      ks->Release();
      continue;
    }
    entry.Handle = ks;
    entry.XuVariant = 0;
    // The path and the chip generation as a discovery leaves them: the device queries read the
    // path, and the EEPROM's address byte order follows the generation.
    StoreDevicePath(entry, list->paths[i]);
    g_library.device_kind = DeviceKind::VideoClass;
    g_library.device_count = 1;
    OpenDeviceMutex(0, DevicePathOf(0));
    ovVidHidCls_GetDevChipGen(0, &entry.ChipGen);
    return 1;
  }
  return 0;
}

}  // namespace devlib
