#include "platform/device_access.h"
#include "platform/ks.h"
#include "platform/linux/device_syscalls.h"
#include "platform/linux/uvc_enumerate.h"
#include "platform/linux/uvc_filter.h"

namespace port {
namespace {

// Video capture devices are the UVC functions' V4L2 nodes, keyed by /dev/videoN. BDA receivers
// have no counterpart here: that category is always empty.
class LinuxKsBackend final : public KsBackend {
 public:
  HResult EnumerateCategory(const Guid& category, std::vector<KsMoniker>* devices) override {
    devices->clear();
    if (category != kCategoryVideoInput) return kSFalse;
    ClearDeniedDeviceNodes("/dev/video");
    for (UvcCaptureNode& node : EnumerateUvcCaptureNodes())
      devices->push_back({std::move(node.friendly_name), std::move(node.device_path),
                          std::move(node.devnode), std::move(node.serial)});
    return devices->empty() ? kSFalse : kSOk;
  }

  HResult BindFilter(const KsMoniker& device, KsFilter** out) override {
    *out = nullptr;
    for (const UvcCaptureNode& node : EnumerateUvcCaptureNodes()) {
      if (node.devnode == device.key) return OpenUvcFilter(RealDeviceSyscalls(), node, out);
    }
    return kErrDeviceNotConnected;
  }
};

}  // namespace

KsBackend& SystemKsBackend() {
  static LinuxKsBackend backend;
  return backend;
}

}  // namespace port
