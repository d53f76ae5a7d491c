// The bridge module's own way to its devices: video capture devices whose path carries its
// vendor ID, and the extension-unit node of a filter.
#include <string_view>
#include <vector>

#include "devlib/transport/xu_ks.h"
#include "devlib/transport/xub.h"

namespace devlib {
namespace {

// A USB device path carries the hexadecimal vendor ID at offset 12 ("\\?\usb#vid_1778&...").
constexpr size_t kVidOffset = 12;
constexpr std::u16string_view kBridgeVid = u"1778";

bool IsBridge(const port::KsMoniker& device) {
  if (!device.device_path || device.device_path->size() < kVidOffset + kBridgeVid.size())
    return false;
  for (size_t i = 0; i < kBridgeVid.size(); ++i) {
    char16_t c = (*device.device_path)[kVidOffset + i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != kBridgeVid[i]) return false;
  }
  return true;
}

std::vector<port::KsMoniker> Bridges() {
  std::vector<port::KsMoniker> devices;
  std::vector<port::KsMoniker> bridges;
  if (!port::Succeeded(
          port::CurrentKsBackend().EnumerateCategory(port::kCategoryVideoInput, &devices)))
    return bridges;
  for (port::KsMoniker& device : devices)
    if (IsBridge(device)) bridges.push_back(std::move(device));
  return bridges;
}

}  // namespace

int xub_OpenDevice(int index, port::KsFilter** filter) {
  if (filter == nullptr) return kXubNoDevice;
  *filter = nullptr;
  const std::vector<port::KsMoniker> bridges = Bridges();
  if (index < 0 || static_cast<size_t>(index) >= bridges.size()) return kXubNoDevice;
  const port::HResult hr =
      port::CurrentKsBackend().BindFilter(bridges[static_cast<size_t>(index)], filter);
  if (port::Succeeded(hr) && *filter != nullptr) return kXubOk;
  *filter = nullptr;
  return kXubNoDevice;
}

int xub_CountDevices() {
  return static_cast<int>(Bridges().size());
}

int xub_FindXuNode(port::KsFilter* filter, uint32_t* node) {
  if (filter == nullptr || node == nullptr) return kXubNoDevice;
  const std::vector<uint32_t> nodes = ks_DevSpecificNodes(filter);
  if (nodes.empty()) return kXubNoMode;
  *node = nodes.front();
  return kXubOk;
}

}  // namespace devlib
