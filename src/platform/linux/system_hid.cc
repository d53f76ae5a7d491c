#include "platform/hid.h"

namespace port {
namespace {

// Finds nothing until the hidraw backend exists, so discovery moves on to the next device kind.
class LinuxHidBackend final : public HidBackend {
 public:
  std::vector<std::string> Enumerate() override { return {}; }
  std::unique_ptr<HidDevice> Open(std::string_view /*path*/, HidOpenFlags /*flags*/) override {
    return nullptr;
  }
};

}  // namespace

HidBackend& SystemHidBackend() {
  static LinuxHidBackend backend;
  return backend;
}

}  // namespace port
