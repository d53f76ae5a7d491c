#include "support/fake_ks.h"

#include <algorithm>

namespace testing_support {
namespace {

class FakeKsTopology final : public port::KsRefCounted<port::KsTopology> {
 public:
  explicit FakeKsTopology(std::vector<port::Guid> types) : types_(std::move(types)) {}
  port::HResult NodeCount(uint32_t* count) override {
    *count = static_cast<uint32_t>(types_.size());
    return port::kSOk;
  }
  port::HResult NodeType(uint32_t node, port::Guid* type) override {
    if (node >= types_.size()) return port::kEUnexpected;
    *type = types_[node];
    return port::kSOk;
  }

 private:
  const std::vector<port::Guid> types_;
};

class FakeKsFilter final : public port::KsRefCounted<port::KsFilter> {
 public:
  explicit FakeKsFilter(FakeKsDevice device) : device_(std::move(device)) {}
  port::HResult QueryControl(port::KsControl** out) override {
    *out = new FakeKsControl(device_);
    return port::kSOk;
  }
  port::HResult QueryTopology(port::KsTopology** out) override {
    *out = new FakeKsTopology(device_.node_types);
    return port::kSOk;
  }
  port::HResult QueryName(std::u16string* name) override {
    *name = device_.name.value_or(u"");
    return port::kSOk;
  }

 private:
  const FakeKsDevice device_;
};

std::string KeyOf(const FakeKsDevice& device, size_t index, const char* category) {
  const std::u16string& text = device.path ? *device.path : device.name.value_or(u"");
  return category + std::to_string(index) + ":" + std::string(text.begin(), text.end());
}

constexpr const char* kVideoKey = "";
constexpr const char* kBdaKey = "bda";

}  // namespace

port::HResult FakeKsControl::KsProperty(std::span<const uint8_t> property, std::span<uint8_t> data,
                                        uint32_t* bytes_returned) {
  if (bytes_returned != nullptr) *bytes_returned = 0;
  const auto header = port::ParseKsProperty(property);
  if (!header) return port::kEPointer;
  if ((header->flags & port::kKsPropertySetSupport) != 0) {
    const bool answers =
        header->node && std::find(device_.units.begin(), device_.units.end(),
                                  std::pair(*header->node, header->set)) != device_.units.end();
    return answers ? port::kSOk : port::kErrSetNotFound;
  }
  return device_.answer ? device_.answer(*header, data) : port::kErrGenFailure;
}

std::u16string FakeKsPathOf(void* handle) {
  if (handle == nullptr) return u"";
  return static_cast<FakeKsControl*>(static_cast<port::KsControl*>(handle))
      ->device()
      .path.value_or(u"");
}

FakeKsBackend::FakeKsBackend() : previous_(&port::CurrentKsBackend()) {
  port::InstallKsBackend(this);
}

FakeKsBackend::~FakeKsBackend() {
  port::InstallKsBackend(previous_);
}

port::HResult FakeKsBackend::EnumerateCategory(const port::Guid& category,
                                               std::vector<port::KsMoniker>* out) {
  out->clear();
  const bool bda = category == port::kCategoryBdaReceiver;
  if (!bda && category != port::kCategoryVideoInput) return port::kSFalse;
  const std::vector<FakeKsDevice>& listed = bda ? receivers : devices;
  for (size_t i = 0; i < listed.size(); ++i)
    out->push_back(
        {listed[i].name, listed[i].path, KeyOf(listed[i], i, bda ? kBdaKey : kVideoKey), {}});
  return out->empty() ? port::kSFalse : port::kSOk;
}

port::HResult FakeKsBackend::BindFilter(const port::KsMoniker& device, port::KsFilter** out) {
  *out = nullptr;
  for (size_t i = 0; i < devices.size(); ++i) {
    if (KeyOf(devices[i], i, kVideoKey) == device.key) {
      *out = new FakeKsFilter(devices[i]);
      return port::kSOk;
    }
  }
  for (size_t i = 0; i < receivers.size(); ++i) {
    if (KeyOf(receivers[i], i, kBdaKey) == device.key) {
      *out = new FakeKsFilter(receivers[i]);
      return port::kSOk;
    }
  }
  return port::kErrDeviceNotConnected;
}

}  // namespace testing_support
