// Initialisation on one video-class device with the maker's unit, chosen by VID and PID.
#include <memory>

#include "devlib/core/com_apartment.h"
#include "devlib/core/discovery.h"
#include "devlib/core/ks_category.h"
#include "devlib/core/library_state.h"
#include "devlib/core/vid_pid.h"
#include "devlib/ovvidhidcls.h"

namespace devlib {

int ovVidHidCls_Init_VidPid(int vid, int pid) {
  if (g_library.device_kind != DeviceKind::None) ovVidHidCls_UnInit();
  InitializeCom();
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
    ovVidHidCls_GetDevChipGen(0, &entry.ChipGen);
    return 1;
  }
  return 0;
}

}  // namespace devlib
