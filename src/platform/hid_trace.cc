#include "platform/hid_trace.h"

#include <optional>
#include <utility>

namespace port {

// What the trace layer and the devices it opened share; devices may outlive the layer.
struct HidTraceBackend::Shared {
  std::shared_ptr<TraceLog> log;
  TraceDeviceNumbers numbers;  // by path
};

namespace {

const char* OpWord(HidTraceOp op) {
  switch (op) {
    case HidTraceOp::kSetFeature:
      return "set";
    case HidTraceOp::kGetFeature:
      return "get";
    case HidTraceOp::kSetOutput:
      return "set-output";
    case HidTraceOp::kGetInput:
    default:
      return "get-input";
  }
}

class TracedHidDevice final : public HidDevice {
 public:
  TracedHidDevice(std::unique_ptr<HidDevice> inner, std::shared_ptr<HidTraceBackend::Shared> shared,
                  std::string path, std::optional<int> index)
      : inner_(std::move(inner)),
        shared_(std::move(shared)),
        path_(std::move(path)),
        index_(index) {}

  bool GetAttributes(HidAttributes& attributes) override {
    return inner_->GetAttributes(attributes);
  }
  bool GetCapabilities(HidCapabilities& caps) override { return inner_->GetCapabilities(caps); }

  bool SetFeature(std::span<const uint8_t> report) override {
    return TraceSet(HidTraceOp::kSetFeature, report, inner_->SetFeature(report));
  }
  bool GetFeature(std::span<uint8_t> report) override {
    const uint8_t id = report.empty() ? 0 : report[0];
    return TraceGet(HidTraceOp::kGetFeature, id, report, inner_->GetFeature(report));
  }
  bool SetOutputReport(std::span<const uint8_t> report) override {
    return TraceSet(HidTraceOp::kSetOutput, report, inner_->SetOutputReport(report));
  }
  bool GetInputReport(std::span<uint8_t> report) override {
    const uint8_t id = report.empty() ? 0 : report[0];
    return TraceGet(HidTraceOp::kGetInput, id, report, inner_->GetInputReport(report));
  }
  // Overlapped reads complete later, on the backend's side; they are passed on untraced.
  bool ReadOverlapped(std::span<uint8_t> buffer, HidEvent& event) override {
    return inner_->ReadOverlapped(buffer, event);
  }
  void CancelRead() override { inner_->CancelRead(); }
  // A string descriptor, not a report: passed through untraced.
  std::string SerialNumber() override { return inner_->SerialNumber(); }

 private:
  int Index() {
    // A query-only handle is numbered when it first moves a report, which the library never
    // does; the handles it uses got their number when they were opened.
    if (!index_) index_ = shared_->numbers.IndexOf(path_);
    return *index_;
  }

  bool TraceSet(HidTraceOp op, std::span<const uint8_t> report, bool ok) {
    const uint8_t id = report.empty() ? 0 : report[0];
    const auto data = report.empty() ? report : report.subspan(1);
    shared_->log->WriteLine(FormatHidTrace(Index(), op, id, data, ok));
    return ok;
  }
  // The buffer had room for the report ID and n bytes; the device handed back n bytes.
  bool TraceGet(HidTraceOp op, uint8_t id, std::span<const uint8_t> report, bool ok) {
    const auto data = report.empty() ? report : report.first(report.size() - 1);
    shared_->log->WriteLine(FormatHidTrace(Index(), op, id, data, ok));
    return ok;
  }

  const std::unique_ptr<HidDevice> inner_;
  const std::shared_ptr<HidTraceBackend::Shared> shared_;
  const std::string path_;
  std::optional<int> index_;
};

}  // namespace

std::string FormatHidTrace(int device, HidTraceOp op, uint8_t report_id,
                           std::span<const uint8_t> data, bool ok) {
  std::string line = std::to_string(device) + " hid " + OpWord(op);
  AppendTraceBytes(line, std::span(&report_id, 1));
  const bool get = op == HidTraceOp::kGetFeature || op == HidTraceOp::kGetInput;
  if (get && ok) line += " ->";
  if (!get || ok) AppendTraceBytes(line, data);
  line += ok ? " ok" : " fail";
  return line;
}

HidTraceBackend::HidTraceBackend(HidBackend& inner, std::shared_ptr<TraceLog> log)
    : inner_(inner), shared_(std::make_shared<Shared>()) {
  shared_->log = std::move(log);
}

HidTraceBackend::~HidTraceBackend() = default;

std::vector<std::string> HidTraceBackend::Enumerate() {
  shared_->numbers.Restart();
  return inner_.Enumerate();
}

std::unique_ptr<HidDevice> HidTraceBackend::Open(std::string_view path, HidOpenFlags flags) {
  std::unique_ptr<HidDevice> device = inner_.Open(path, flags);
  if (!device) return nullptr;
  std::optional<int> index;
  if (flags.read || flags.write) index = shared_->numbers.IndexOf(path);
  return std::make_unique<TracedHidDevice>(std::move(device), shared_, std::string(path), index);
}

std::unique_ptr<HidEvent> HidTraceBackend::MakeEvent(bool signalled) {
  return inner_.MakeEvent(signalled);
}

ScopedHidTrace::ScopedHidTrace(std::shared_ptr<TraceLog> log)
    : traced_(CurrentHidBackend()), layer_(traced_, std::move(log)) {
  InstallHidBackend(&layer_);
}

ScopedHidTrace::~ScopedHidTrace() {
  InstallHidBackend(&traced_);
}

}  // namespace port
