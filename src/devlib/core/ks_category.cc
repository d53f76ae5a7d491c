#include "devlib/core/ks_category.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devlib/base/library_state.h"
#include "devlib/transport/xu_ks.h"

namespace devlib {
namespace {

// Serial numbers by device path, as the last listing found them: listing the category again
// for one would be a new enumeration, which the trace counts as a new discovery.
std::mutex g_serials_lock;
std::map<std::u16string, std::string, std::less<>> g_serials;

void Store(CategoryString& out, const std::u16string& text) {
  const size_t n = std::min(text.size(), out.size() - 1);
  std::fill(std::copy_n(text.begin(), n, out.begin()), out.end(), u'\0');
}

}  // namespace

std::u16string_view StringIn(std::span<const char16_t> text) {
  const auto end = std::find(text.begin(), text.end(), u'\0');
  return std::u16string_view(text.data(), static_cast<size_t>(end - text.begin()));
}

port::HResult EnumCategoryDevices(const Guid& category, CategoryDeviceList* list) {
  list->count = 0;
  list->names.clear();
  list->paths.clear();
  std::vector<port::KsMoniker> devices;
  const port::HResult hr = port::CurrentKsBackend().EnumerateCategory(category, &devices);
  if (!port::Succeeded(hr)) return hr;
  if (hr == port::kSFalse) return port::kEUnexpected;
  const size_t kept = std::min(devices.size(), size_t{kCategoryListDevices});
  list->names.reserve(kept);
  list->paths.reserve(kept);
  {
    const std::lock_guard lock(g_serials_lock);
    for (const port::KsMoniker& device : devices)
      if (device.device_path) g_serials[*device.device_path] = device.serial;
  }
  for (const port::KsMoniker& device : devices) {
    if (list->count == kCategoryListDevices) break;
    if (!device.friendly_name || !device.device_path) continue;
    Store(list->names.emplace_back(), *device.friendly_name);
    Store(list->paths.emplace_back(), *device.device_path);
    ++list->count;
  }
  return port::kSOk;
}

port::HResult BindCategoryFilter(const Guid& category, std::span<const char16_t> path,
                                 port::KsFilter** out) {
  *out = nullptr;
  std::vector<port::KsMoniker> devices;
  const port::HResult hr = port::CurrentKsBackend().EnumerateCategory(category, &devices);
  if (!port::Succeeded(hr)) return hr;
  const std::u16string_view wanted = StringIn(path);
  for (const port::KsMoniker& device : devices) {
    const auto& name = device.device_path ? device.device_path : device.friendly_name;
    if (!name || *name != wanted) continue;
    return port::CurrentKsBackend().BindFilter(device, out);
  }
  return port::kEFail;
}

std::string CategoryDeviceSerial(const Guid& category, std::u16string_view path) {
  {
    const std::lock_guard lock(g_serials_lock);
    if (const auto known = g_serials.find(path); known != g_serials.end()) return known->second;
  }
  std::vector<port::KsMoniker> devices;
  if (!port::Succeeded(port::CurrentKsBackend().EnumerateCategory(category, &devices))) return {};
  for (port::KsMoniker& device : devices) {
    if (device.device_path && *device.device_path == path) return std::move(device.serial);
  }
  return {};
}

namespace {

// The set-support query of one node: S_OK exactly when the node carries that property set.
bool NodeSupports(port::KsFilter* filter, const Guid& set, uint32_t node) {
  port::KsRef<port::KsControl> probe;
  if (!port::Succeeded(filter->QueryControl(probe.Out())) || !probe) return false;
  const auto property =
      port::MakeKspNode(set, 0, port::kKsPropertySetSupport | port::kKsPropertyTopology, node);
  // A node that does not have the set says so; a query that failed on the way is asked again,
  // so that a bridge is not passed over for one lost transfer.
  for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
    uint32_t returned = 0;
    const port::HResult hr = probe->KsProperty(property, {}, &returned);
    if (hr == port::kSOk) return true;
    if (hr == port::kErrSetNotFound || hr == port::kErrNotFound) return false;
  }
  return false;
}

}  // namespace

int FindXuNode(port::KsFilter* filter, port::KsControl** ks, int* node) {
  *ks = nullptr;
  if (filter == nullptr) return -1;
  const std::vector<uint32_t> nodes = ks_DevSpecificNodes(filter);
  for (int variant = 0; variant < kXuVariantCount; ++variant) {
    for (const uint32_t i : nodes) {
      if (!NodeSupports(filter, kXuVariants[static_cast<size_t>(variant)].propertySet, i)) continue;
      if (!port::Succeeded(filter->QueryControl(ks)) || *ks == nullptr) return -1;
      *node = static_cast<int>(i);
      return variant;
    }
  }
  return -1;
}

int FindXuNodeVariant0(port::KsFilter* filter, port::KsControl** ks) {
  *ks = nullptr;
  if (filter == nullptr) return 0;
  const std::vector<uint32_t> nodes = ks_DevSpecificNodes(filter);
  if (nodes.empty() || !NodeSupports(filter, kXuVariants[0].propertySet, nodes.front())) return 0;
  if (!port::Succeeded(filter->QueryControl(ks)) || *ks == nullptr) return 0;
  g_library.xu_node_id[kXuVariants[0].nodeIdSlot] = static_cast<int>(nodes.front());
  return 1;
}

}  // namespace devlib
