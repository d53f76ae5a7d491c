#include <cerrno>

#include "platform/device_access.h"
#include "platform/hid.h"
#include "platform/linux/hidraw_device.h"
#include "platform/linux/hidraw_enumerate.h"

namespace port {
namespace {

// USB HID interfaces through hidraw; their paths are the /dev/hidrawN nodes.
class LinuxHidBackend final : public HidBackend {
 public:
  std::vector<std::string> Enumerate() override {
    ClearDeniedDeviceNodes("/dev/hidraw");
    std::vector<std::string> paths;
    for (HidrawNode& node : EnumerateHidrawNodes())
      paths.push_back(std::move(node.devnode));
    return paths;
  }

  std::unique_ptr<HidDevice> Open(std::string_view path, HidOpenFlags flags) override {
    const std::optional<HidrawNode> node = FindHidrawNode(path);
    if (!node) return nullptr;
    int error = 0;
    std::unique_ptr<HidDevice> device =
        OpenHidrawDevice(RealDeviceSyscalls(), node->devnode, flags, node->version_number, &error);
    if (device == nullptr && (error == EACCES || error == EPERM) &&
        DeviceAccessRuleCovers(node->vendor_id)) {
      NoteDeniedDeviceNode(node->devnode);
    }
    return device;
  }
};

}  // namespace

HidBackend& SystemHidBackend() {
  static LinuxHidBackend backend;
  return backend;
}

}  // namespace port
