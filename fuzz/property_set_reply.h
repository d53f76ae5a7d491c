// What the vendor-video and BDA reply fuzzers share: filters whose driver answers one vendor
// property set on the filter itself, in one buffer that is both the property and the data.
// Which requests succeed, with what HRESULT, and what every get leaves in the buffer come from
// the input. The driver trusts the byte counts of a block request, so none may promise more
// than the 68-byte payload holds; and no interface may outlive the library's close.
//
// Input: byte 0 the device count (1..3, low five bits), in bit 5 whether the library is opened
// for this kind only, in bit 6 whether the devices are listed as BDA receivers rather than as
// capture filters; bytes 1..2 which groups of calls run (reply_fuzz.h), then the stream. Past
// its end transfers succeed with zeros, and after 256 of those they fail.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devlib/transport/ks_property.h"
#include "platform/ks.h"
#include "reply_fuzz.h"

namespace fuzz {

struct PropertySet {
  port::Guid set;
  std::vector<uint32_t> word_ids;   // requests in a KsWordBuffer
  std::vector<uint32_t> block_ids;  // requests in a KsBlockBuffer
  uint8_t init_kind;                // of ovVidHidCls_Init_Ex
};

class FuzzedPropertyControl final : public port::KsRefCounted<port::KsControl> {
 public:
  explicit FuzzedPropertyControl(const PropertySet& set) : set_(set) {}

  port::HResult KsProperty(std::span<const uint8_t> property, std::span<uint8_t> data,
                           uint32_t* bytes_returned) override {
    *bytes_returned = 0;
    const std::optional<port::KsPropertyHeader> header = port::ParseKsProperty(property);
    Check(header.has_value());
    // Discovery asks the filter's nodes for extension units: a vendor driver has none.
    if (header->node) {
      Check(header->flags == (port::kKsPropertySetSupport | port::kKsPropertyTopology));
      return port::kErrSetNotFound;
    }
    // The other kind's discovery asks for its set.
    if (header->set != set_.set) return port::kErrSetNotFound;
    Check(property.data() == data.data() && property.size() == data.size());
    Check(header->flags == port::kKsPropertyGet || header->flags == port::kKsPropertySet);
    const bool word = Contains(set_.word_ids, header->id);
    Check(word || Contains(set_.block_ids, header->id));
    Check(data.size() == (word ? sizeof(devlib::KsWordBuffer) : sizeof(devlib::KsBlockBuffer)));
    if (!word) {
      devlib::KsBlockBuffer block;
      std::memcpy(&block, data.data(), sizeof block);
      Check(block.SentCount <= devlib::kKsPayloadBytes &&
            block.ReadCount <= devlib::kKsPayloadBytes);
    }
    const uint8_t control = ControlByte();
    if ((control & kRefused) != 0) {
      static constexpr port::HResult kErrors[] = {
          port::kErrGenFailure, port::kErrDeviceNotConnected, port::kErrNotFound, port::kEFail};
      return kErrors[control & 3];
    }
    // The driver answers in place, header and all.
    if (header->flags == port::kKsPropertyGet) g_stream.Fill(data);
    *bytes_returned = static_cast<uint32_t>(data.size());
    return (control & 1) != 0 ? port::kSFalse : port::kSOk;
  }

 private:
  static bool Contains(const std::vector<uint32_t>& ids, uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  const PropertySet& set_;
};

// One device-specific node, so that the video-class discovery asks it too.
class OneNodeTopology final : public port::KsRefCounted<port::KsTopology> {
 public:
  port::HResult NodeCount(uint32_t* count) override {
    *count = 1;
    return port::kSOk;
  }
  port::HResult NodeType(uint32_t node, port::Guid* type) override {
    if (node != 0) return port::kEUnexpected;
    *type = port::kNodeTypeDevSpecific;
    return port::kSOk;
  }
};

class FuzzedPropertyFilter final : public port::KsRefCounted<port::KsFilter> {
 public:
  explicit FuzzedPropertyFilter(const PropertySet& set) : set_(set) {}
  port::HResult QueryControl(port::KsControl** out) override {
    *out = new FuzzedPropertyControl(set_);
    return port::kSOk;
  }
  port::HResult QueryTopology(port::KsTopology** out) override {
    *out = new OneNodeTopology;
    return port::kSOk;
  }
  port::HResult QueryName(std::u16string* name) override {
    *name = u"Capture";
    return port::kSOk;
  }

 private:
  const PropertySet& set_;
};

class PropertySetBackend final : public port::KsBackend {
 public:
  explicit PropertySetBackend(const PropertySet& set) : set_(set) {}
  port::HResult EnumerateCategory(const port::Guid& category,
                                  std::vector<port::KsMoniker>* out) override {
    out->clear();
    if (category != this->category) return port::kSFalse;
    *out = devices;
    return out->empty() ? port::kSFalse : port::kSOk;
  }
  port::HResult BindFilter(const port::KsMoniker& moniker, port::KsFilter** out) override {
    *out = nullptr;
    const auto known = [&](const port::KsMoniker& device) { return device.key == moniker.key; };
    if (std::none_of(devices.begin(), devices.end(), known)) return port::kErrDeviceNotConnected;
    *out = new FuzzedPropertyFilter(set_);
    return port::kSOk;
  }

  port::Guid category = port::kCategoryVideoInput;
  // Names short enough to need no allocation: the library lists the category again for every
  // device it binds, and each allocation costs a stack trace under the sanitizer.
  std::vector<port::KsMoniker> devices;

 private:
  const PropertySet& set_;
};

// One input of a property-set target: see the input layout above.
inline int RunPropertySetInput(const PropertySet& set, std::span<const uint8_t> data) {
  struct Setup {
    explicit Setup(const PropertySet& set) : backend(set) { port::InstallKsBackend(&backend); }
    LibrarySetup library;
    PropertySetBackend backend;
  };
  static Setup setup(set);
  if (data.size() < 3) return 0;
  const int devices = 1 + (data[0] & 0x1F) % 3;
  const uint16_t groups = static_cast<uint16_t>(data[1] | data[2] << 8);
  setup.backend.category =
      (data[0] & 0x40) != 0 ? port::kCategoryBdaReceiver : port::kCategoryVideoInput;
  setup.backend.devices.clear();
  for (int i = 0; i < devices; ++i) {
    const std::string key = "dev-" + std::to_string(i);
    setup.backend.devices.push_back({u"Capture", std::u16string(key.begin(), key.end()), key, {}});
  }
  g_stream.Reset(data.subspan(3));

  ResetLibrary();
  const int opened = (data[0] & 0x20) != 0 ? devlib::ovVidHidCls_Init_Ex(set.init_kind)
                                           : devlib::ovVidHidCls_Init();
  if (opened == 1) {
    const int count = devlib::ovVidHidCls_GetDevCount();
    Check(count >= 1 && count <= devices);
    RunGroups(groups, count);
  }
  devlib::ovVidHidCls_UnInit();
  CheckClosed(setup.library);
  return 0;
}

}  // namespace fuzz
