#include "devlib/core/video_slots.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace devlib {
namespace {

bool SamePath(const DeviceEntry& a, const DeviceEntry& b) {
  return a.DevicePath == b.DevicePath;  // all 256 code units, zero-padded alike
}

}  // namespace

void PlaceVideoDevices(std::span<const DeviceEntry> records) {
  const size_t n = std::min(records.size(), static_cast<size_t>(kMaxDevices));
  if (n == 0) return;
  const size_t p =
      static_cast<size_t>(std::clamp(g_library.remembered_video_count, 0, kMaxDevices));

  // The stored slot each record matches, each slot taken by the first record that matches it.
  std::vector<std::optional<size_t>> matched(n);
  std::vector<bool> taken(kMaxDevices, false);
  for (size_t r = 0; r < n; ++r) {
    for (size_t slot = 0; slot < p; ++slot) {
      if (!taken[slot] && SamePath(records[r], g_library.devices[slot])) {
        matched[r] = slot;
        taken[slot] = true;
        break;
      }
    }
  }

  std::vector<size_t> target(n);
  if (n < p) {
    // Fewer than before: the known devices close up in the order of their old slots; a device
    // not seen before follows them rather than being lost.
    std::vector<size_t> order;
    for (size_t slot = 0; slot < p; ++slot) {
      for (size_t r = 0; r < n; ++r)
        if (matched[r] == slot) order.push_back(r);
    }
    for (size_t r = 0; r < n; ++r)
      if (!matched[r]) order.push_back(r);
    for (size_t i = 0; i < n; ++i)
      target[order[i]] = i;
  } else {
    // As many or more: known devices keep their slots; new ones take the free slots in order,
    // a known device's that has gone first, so slots 0..n-1 all hold a device.
    size_t next_free = 0;
    for (size_t r = 0; r < n; ++r) {
      if (matched[r]) {
        target[r] = *matched[r];
        continue;
      }
      while (taken[next_free])
        ++next_free;
      taken[next_free] = true;
      target[r] = next_free;
    }
  }

  for (size_t r = 0; r < n; ++r) {
    DeviceEntry& slot = g_library.devices[target[r]];
    slot = records[r];
    slot.ChipGen = 0;
  }
  g_library.device_count = static_cast<int>(n);
  g_library.remembered_video_count = static_cast<int>(n);
}

}  // namespace devlib
