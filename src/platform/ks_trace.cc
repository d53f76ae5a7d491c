#include "platform/ks_trace.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace port {

struct KsTraceBackend::Shared {
  std::shared_ptr<TraceLog> log;
  TraceDeviceNumbers numbers;  // by the backend's device key
};

namespace {

std::span<const uint8_t> From(std::span<const uint8_t> bytes, size_t offset) {
  return bytes.size() > offset ? bytes.subspan(offset) : std::span<const uint8_t>();
}

class TracedKsControl final : public KsRefCounted<KsControl> {
 public:
  TracedKsControl(KsControl* inner, std::shared_ptr<KsTraceBackend::Shared> shared, std::string key)
      : inner_(inner), shared_(std::move(shared)), key_(std::move(key)) {}
  ~TracedKsControl() override { inner_->Release(); }

  HResult KsProperty(std::span<const uint8_t> property, std::span<uint8_t> data,
                     uint32_t* bytes_returned) override {
    // The property may share its buffer with data: keep it as sent.
    const std::vector<uint8_t> sent(property.begin(), property.end());
    const std::vector<uint8_t> data_sent(data.begin(), data.end());
    const HResult hr = inner_->KsProperty(property, data, bytes_returned);
    const auto header = ParseKsProperty(sent);
    const bool get = header && (header->flags & kKsPropertyGet) != 0;
    const int index = shared_->numbers.IndexOf(key_, hr == kSOk);
    // A get shows what came back; a set what went out.
    shared_->log->WriteLine(FormatKsTrace(
        index, sent, get ? std::span<const uint8_t>(data) : std::span<const uint8_t>(data_sent),
        hr));
    return hr;
  }

 private:
  KsControl* const inner_;
  const std::shared_ptr<KsTraceBackend::Shared> shared_;
  const std::string key_;
};

class TracedKsFilter final : public KsRefCounted<KsFilter> {
 public:
  TracedKsFilter(KsFilter* inner, std::shared_ptr<KsTraceBackend::Shared> shared, std::string key)
      : inner_(inner), shared_(std::move(shared)), key_(std::move(key)) {}
  ~TracedKsFilter() override { inner_->Release(); }

  HResult QueryControl(KsControl** out) override {
    KsControl* control = nullptr;
    const HResult hr = inner_->QueryControl(&control);
    *out = control == nullptr ? nullptr : new TracedKsControl(control, shared_, key_);
    return hr;
  }
  HResult QueryTopology(KsTopology** out) override { return inner_->QueryTopology(out); }
  HResult QueryName(std::u16string* name) override { return inner_->QueryName(name); }
  HResult QueryPropertyPages(std::vector<Guid>* pages) override {
    return inner_->QueryPropertyPages(pages);
  }
  void* NativeObject() override { return inner_->NativeObject(); }

 private:
  KsFilter* const inner_;
  const std::shared_ptr<KsTraceBackend::Shared> shared_;
  const std::string key_;
};

}  // namespace

std::string FormatKsTrace(int device, std::span<const uint8_t> property,
                          std::span<const uint8_t> data, HResult hr) {
  std::string line = std::to_string(device);
  const auto header = ParseKsProperty(property);
  char text[48];
  if (!header) {
    line += " ks ?";
  } else {
    const bool support = (header->flags & (kKsPropertySetSupport | kKsPropertyBasicSupport)) != 0;
    const bool get = !support && (header->flags & kKsPropertyGet) != 0;
    const char* op = support ? "support" : get ? "get" : "set";
    if (header->node) {
      if (support) {
        std::snprintf(text, sizeof text, " xu %08x support node=%u",
                      static_cast<unsigned>(header->set.Data1),
                      static_cast<unsigned>(*header->node));
      } else {
        std::snprintf(
            text, sizeof text, " xu %08x %s %02x node=%u", static_cast<unsigned>(header->set.Data1),
            op, static_cast<unsigned>(header->id & 0xFF), static_cast<unsigned>(*header->node));
      }
      line += text;
      if (get && hr == kSOk) line += " ->";
      if (!support && (!get || hr == kSOk)) AppendTraceBytes(line, data);
    } else {
      std::snprintf(text, sizeof text, " ks %08x %s %04x", static_cast<unsigned>(header->set.Data1),
                    op, static_cast<unsigned>(header->id & 0xFFFF));
      line += text;
      AppendTraceBytes(line, From(property, kKsPropertyBytes));
      if (get && hr == kSOk) {
        line += " ->";
        AppendTraceBytes(line, From(data, kKsPropertyBytes));
      }
    }
  }
  if (hr == kSOk) {
    line += " ok";
  } else {
    std::snprintf(text, sizeof text, " hr=0x%08x", static_cast<unsigned>(hr));
    line += text;
  }
  return line;
}

KsTraceBackend::KsTraceBackend(KsBackend& inner, std::shared_ptr<TraceLog> log)
    : inner_(inner), shared_(std::make_shared<Shared>()) {
  shared_->log = std::move(log);
}

KsTraceBackend::~KsTraceBackend() = default;

HResult KsTraceBackend::EnumerateCategory(const Guid& category, std::vector<KsMoniker>* devices) {
  shared_->numbers.Restart();
  return inner_.EnumerateCategory(category, devices);
}

HResult KsTraceBackend::BindFilter(const KsMoniker& device, KsFilter** out) {
  KsFilter* filter = nullptr;
  const HResult hr = inner_.BindFilter(device, &filter);
  *out = filter == nullptr ? nullptr : new TracedKsFilter(filter, shared_, device.key);
  return hr;
}

ScopedKsTrace::ScopedKsTrace(std::shared_ptr<TraceLog> log)
    : traced_(CurrentKsBackend()), layer_(traced_, std::move(log)) {
  InstallKsBackend(&layer_);
}

ScopedKsTrace::~ScopedKsTrace() {
  InstallKsBackend(&traced_);
}

}  // namespace port
