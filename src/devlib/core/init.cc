// Library initialisation and close.
#include <algorithm>

#include "devlib/core/com_apartment.h"
#include "devlib/core/discovery.h"
#include "devlib/core/library_state.h"
#include "devlib/core/log.h"
#include "devlib/ovvidhidcls.h"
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

// What follows a successful discovery: the log line and every device's chip generation.
int Found(const char* caller, DeviceKind kind) {
  LogFound(caller, kind);
  for (int i = 0; i < g_library.device_count; ++i)
    ovVidHidCls_GetDevChipGen(i, &g_library.devices[static_cast<size_t>(i)].ChipGen);
  return 1;
}

void Open() {
  LogBuildTime();
  if (g_library.device_kind != DeviceKind::None) ovVidHidCls_UnInit();
  g_library.unused_devices = 0;
  InitializeCom();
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
  if (g_library.device_kind == DeviceKind::None) {
    UninitializeCom();
    return;
  }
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
  UninitializeCom();
}

}  // namespace devlib
