#include "platform/ks.h"

namespace port {
namespace {

// Lists no devices until the V4L2 backend exists, so discovery moves on to the next kind.
class LinuxKsBackend final : public KsBackend {
 public:
  HResult EnumerateCategory(const Guid& /*category*/, std::vector<KsMoniker>* devices) override {
    devices->clear();
    return kSFalse;
  }
  HResult BindFilter(const KsMoniker& /*device*/, KsFilter** out) override {
    *out = nullptr;
    return kErrDeviceNotConnected;
  }
};

}  // namespace

KsBackend& SystemKsBackend() {
  static LinuxKsBackend backend;
  return backend;
}

}  // namespace port
