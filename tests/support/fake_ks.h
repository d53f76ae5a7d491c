// A scripted KS backend for tests: capture devices and BDA receivers with any topology, the
// property sets each node answers, and a callback for every other request. It installs itself while
// it lives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/ks.h"

namespace testing_support {

struct FakeKsDevice {
  std::optional<std::u16string> name = u"Fake Camera";
  std::optional<std::u16string> path;
  std::vector<port::Guid> node_types;
  // The (node, property set) pairs that answer the set-support query with S_OK.
  std::vector<std::pair<uint32_t, port::Guid>> units;
  // Every request but the support query; unset fails them.
  std::function<port::HResult(const port::KsPropertyHeader&, std::span<uint8_t> data)> answer;
};

// The control interface of a fake device; the table's handle can be cast back to it.
class FakeKsControl final : public port::KsRefCounted<port::KsControl> {
 public:
  explicit FakeKsControl(FakeKsDevice device) : device_(std::move(device)) {}
  port::HResult KsProperty(std::span<const uint8_t> property, std::span<uint8_t> data,
                           uint32_t* bytes_returned) override;
  const FakeKsDevice& device() const { return device_; }

 private:
  const FakeKsDevice device_;
};

// The device path a table slot's fake control belongs to, or u"" for an empty slot.
std::u16string FakeKsPathOf(void* handle);

class FakeKsBackend final : public port::KsBackend {
 public:
  FakeKsBackend();
  ~FakeKsBackend() override;
  FakeKsBackend(const FakeKsBackend&) = delete;
  FakeKsBackend& operator=(const FakeKsBackend&) = delete;

  // The video input category, in enumeration order; change it between initialisations.
  std::vector<FakeKsDevice> devices;
  // The BDA receiver category, likewise.
  std::vector<FakeKsDevice> receivers;

  port::HResult EnumerateCategory(const port::Guid& category,
                                  std::vector<port::KsMoniker>* out) override;
  port::HResult BindFilter(const port::KsMoniker& device, port::KsFilter** out) override;

 private:
  port::KsBackend* previous_;
};

}  // namespace testing_support
