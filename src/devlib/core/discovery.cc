// The video-class discovery; the property-set kinds are found in property_set_discovery.cc.
#include "devlib/core/discovery.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "devlib/base/library_state.h"
#include "devlib/base/log.h"
#include "devlib/base/vid_pid.h"
#include "devlib/core/ks_category.h"
#include "devlib/core/video_slots.h"

namespace devlib {

void StoreDevicePath(DeviceEntry& entry, std::span<const char16_t> path) {
  // The table keeps the first 128 code units of a path, zero-padded.
  constexpr size_t kStoredChars = 128;
  const std::u16string_view text = StringIn(path);
  const size_t n = std::min(text.size(), kStoredChars);
  entry.DevicePath.fill(u'\0');
  std::copy_n(text.begin(), n, entry.DevicePath.begin());
}

int DiscoverVideoClass() {
  auto list = std::make_unique<CategoryDeviceList>();
  // A category that cannot be listed has no devices.
  if (!port::Succeeded(EnumCategoryDevices(port::kCategoryVideoInput, list.get()))) list->count = 0;
  Log("EnumVideoDevice found %d Cap Filters", int{list->count});

  g_library.device_count = 0;
  std::vector<DeviceEntry> records;
  for (size_t i = 0; i < list->count; ++i) {
    port::KsRef<port::KsFilter> filter;
    BindCategoryFilter(port::kCategoryVideoInput, list->paths[i], filter.Out());
    if (!filter) continue;
    port::KsControl* ks = nullptr;
    int node = -1;
    const int variant = FindXuNode(filter.get(), &ks, &node);
    if (variant < 0 || ks == nullptr) continue;
    if (records.size() == static_cast<size_t>(kMaxDevices)) {
      ks->Release();  // the table is full: the device stays unused
      ++g_library.unused_devices;
      continue;
    }
    g_library.device_kind = DeviceKind::VideoClass;
    DeviceEntry record;
    StoreDevicePath(record, list->paths[i]);
    record.Handle = ks;
    record.XuVariant = variant;
    records.push_back(record);
    const XuVariantInfo& info = kXuVariants[static_cast<size_t>(variant)];
    g_library.xu_node_id[info.nodeIdSlot] = node;
    const VidPid ids = ParseVidPid(record.DevicePath);
    Log("Found %s device. (Vid: 0x%04X Pid: 0x%04X)", info.name, static_cast<unsigned>(ids.vid),
        static_cast<unsigned>(ids.pid));
  }

  PlaceVideoDevices(records);
  if (records.empty()) {
    g_library.device_kind = DeviceKind::None;
    return 0;
  }
  // The named mutex's "already existed" has no counterpart on these ports.
  Log("Found UVC Device:%d Mutex:%x", g_library.remembered_video_count, 0u);
  return 1;
}

void ReleaseKsControl(void* handle) {
  if (handle != nullptr) static_cast<port::KsControl*>(handle)->Release();
}

}  // namespace devlib
