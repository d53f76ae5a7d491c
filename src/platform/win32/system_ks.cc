// Not yet backed by DirectShow and kernel streaming: the Windows build lists no real video or
// BDA devices, so it works with emulated devices only.
#include "platform/ks.h"

namespace port {
namespace {

class Win32KsBackend final : public KsBackend {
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
  static Win32KsBackend backend;
  return backend;
}

}  // namespace port
