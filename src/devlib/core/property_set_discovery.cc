// The discoveries of the kinds that answer a vendor property set on the filter itself: each
// device of a category whose filter's control interface answers a register probe (register
// 0x0A, 1 byte) is kept in the next slot.
#include <cstdint>
#include <memory>

#include "devlib/base/chip.h"
#include "devlib/base/library_state.h"
#include "devlib/base/log.h"
#include "devlib/core/discovery.h"
#include "devlib/core/ks_category.h"
#include "devlib/transport/bdaks.h"
#include "devlib/transport/vendks.h"

namespace devlib {
namespace {

using Probe = int (*)(void* handle, RegRequest* request);

unsigned HandleValue(const void* handle) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle));
}

// One pass over a category: appends the devices that answer the probe after the slots already
// kept, and calls kept(slot) for each. A category that cannot be listed has no devices.
template <typename OnKept>
void KeepAnswering(const Guid& category, Probe probe, OnKept kept) {
  auto list = std::make_unique<CategoryDeviceList>();
  if (!port::Succeeded(EnumCategoryDevices(category, list.get()))) list->count = 0;
  for (size_t i = 0; i < list->count; ++i) {
    port::KsRef<port::KsControl> control;
    {
      port::KsRef<port::KsFilter> filter;
      BindCategoryFilter(category, list->paths[i], filter.Out());
      if (!filter || !port::Succeeded(filter->QueryControl(control.Out())) || !control) continue;
    }
    RegRequest request;
    request.Index = kRegChipVersion;
    request.Len = 1;
    // A bridge is not passed over for one lost transfer: the probe is asked again.
    bool answered = false;
    for (int attempt = 0; attempt < kProbeAttempts && !answered; ++attempt)
      answered = probe(control.get(), &request) != 0;
    if (!answered) continue;
    // The table holds 24: a device beyond that stays unused, and is counted.
    if (g_library.device_count == kMaxDevices) {
      ++g_library.unused_devices;
      continue;
    }
    const int slot = g_library.device_count++;
    DeviceEntry& entry = g_library.devices[static_cast<size_t>(slot)];
    entry.Handle = control.Detach();
    entry.XuVariant = 0;
    // Kept so that the device's VID and PID can be told, as for a video-class device.
    StoreDevicePath(entry, list->paths[i]);
    kept(slot);
  }
}

}  // namespace

int DiscoverVendorVideo() {
  g_library.device_count = 0;
  g_library.device_kind = DeviceKind::VendorVideo;
  KeepAnswering(port::kCategoryVideoInput, vendks_RegRead, [](int) {});
  if (g_library.device_count >= 1) {
    Log("Found SYS Device");
    return 1;
  }
  g_library.device_kind = DeviceKind::None;
  return 0;
}

int DiscoverBda() {
  g_library.device_count = 0;
  g_library.device_kind = DeviceKind::BdaVendor;
  KeepAnswering(port::kCategoryBdaReceiver, bdaks_RegRead, [](int) {});
  if (g_library.device_count >= 1) {
    Log("Found BDA Device Handle:0x%X", HandleValue(g_library.devices[0].Handle));
    return 1;
  }
  // Some drivers expose the receiver as a capture filter only.
  KeepAnswering(port::kCategoryVideoInput, bdaks_RegRead, [](int slot) {
    Log("Found BDA Device Num:%d DeviceHandle:0x%X", slot,
        HandleValue(g_library.devices[0].Handle));
  });
  if (g_library.device_count >= 1) return 1;
  g_library.device_kind = DeviceKind::None;
  return 0;
}

}  // namespace devlib
