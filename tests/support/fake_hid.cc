#include "support/fake_hid.h"

#include <algorithm>
#include <cstdio>

#include "platform/hid_descriptor.h"

namespace testing_support {

struct FakeHidBackend::State {
  struct Device {
    FakeHidDeviceConfig config;
    bool present = true;
  };

  // Recursive: a handler may unplug a device or queue replies while a transfer runs.
  mutable std::recursive_mutex mutex;
  std::vector<Device> devices;
  std::deque<Bytes> replies;
  std::deque<Bytes> input_reports;
  GetHandler on_get;
  SetHandler on_set;
  long transfers_seen = 0;
  long fail_at = -1;
  long remove_after = -1;
  std::string remove_path;
  std::vector<HidTransfer> transfers;
  std::vector<OpenCall> opens;
  int live_handles = 0;
  int cancelled_reads = 0;

  Device* Find(std::string_view path) {
    for (Device& device : devices) {
      if (device.present && device.config.path == path) return &device;
    }
    return nullptr;
  }
  bool Present(std::string_view path) { return Find(path) != nullptr; }
  void Remove(std::string_view path) {
    if (Device* device = Find(path)) device->present = false;
  }
  bool FailsNow() { return ++transfers_seen == fail_at; }
  // Called once a transfer is over.
  void AfterTransfer() {
    if (transfers_seen == remove_after) Remove(remove_path);
  }
};

namespace {

using State = FakeHidBackend::State;

class FakeDevice final : public port::HidDevice {
 public:
  FakeDevice(std::shared_ptr<State> state, FakeHidDeviceConfig config)
      : state_(std::move(state)), config_(std::move(config)) {
    ++state_->live_handles;
  }
  ~FakeDevice() override {
    std::lock_guard lock(state_->mutex);
    --state_->live_handles;
  }

  bool GetAttributes(port::HidAttributes& attributes) override {
    std::lock_guard lock(state_->mutex);
    if (!state_->Present(config_.path)) return false;
    attributes = config_.attributes;
    return true;
  }

  bool GetCapabilities(port::HidCapabilities& caps) override {
    std::lock_guard lock(state_->mutex);
    if (!state_->Present(config_.path)) return false;
    port::HidDescriptorParse parse = port::ParseHidReportDescriptor(config_.report_descriptor);
    if (!parse.ok() || parse.collections.empty()) return false;
    caps = std::move(parse.collections.front());
    return true;
  }

  bool SetFeature(std::span<const uint8_t> report) override {
    return Set(HidTransferKind::kSetFeature, report);
  }
  bool GetFeature(std::span<uint8_t> report) override {
    return Get(HidTransferKind::kGetFeature, report);
  }
  bool SetOutputReport(std::span<const uint8_t> report) override {
    return Set(HidTransferKind::kSetOutput, report);
  }
  bool GetInputReport(std::span<uint8_t> report) override {
    return Get(HidTransferKind::kGetInput, report);
  }

  bool ReadOverlapped(std::span<uint8_t> buffer, port::HidEvent& event) override {
    std::lock_guard lock(state_->mutex);
    if (!state_->Present(config_.path)) return false;
    if (state_->input_reports.empty()) {
      pending_ = true;
      return true;
    }
    const Bytes report = std::move(state_->input_reports.front());
    state_->input_reports.pop_front();
    std::copy_n(report.begin(), std::min(report.size(), buffer.size()), buffer.begin());
    event.Set();
    return true;
  }

  void CancelRead() override {
    std::lock_guard lock(state_->mutex);
    if (pending_) ++state_->cancelled_reads;
    pending_ = false;
  }

 private:
  bool Set(HidTransferKind kind, std::span<const uint8_t> report) {
    std::lock_guard lock(state_->mutex);
    HidTransfer transfer{
        .path = config_.path, .kind = kind, .sent = Bytes(report.begin(), report.end())};
    const bool fails = state_->FailsNow();
    transfer.ok = !fails && state_->Present(config_.path) &&
                  (!state_->on_set || state_->on_set(config_.path, report));
    state_->transfers.push_back(std::move(transfer));
    state_->AfterTransfer();
    return state_->transfers.back().ok;
  }

  bool Get(HidTransferKind kind, std::span<uint8_t> buffer) {
    std::lock_guard lock(state_->mutex);
    HidTransfer transfer{
        .path = config_.path, .kind = kind, .sent = Bytes(buffer.begin(), buffer.end())};
    const bool fails = state_->FailsNow();
    if (!fails && state_->Present(config_.path)) {
      // Work on a copy, so that a refusing handler cannot change the caller's buffer.
      Bytes answer(buffer.begin(), buffer.end());
      if (!state_->replies.empty()) {
        const Bytes reply = std::move(state_->replies.front());
        state_->replies.pop_front();
        std::copy_n(reply.begin(), std::min(reply.size(), answer.size()), answer.begin());
        transfer.ok = true;
      } else if (state_->on_get) {
        transfer.ok = state_->on_get(config_.path, answer);
      }
      if (transfer.ok) {
        std::copy(answer.begin(), answer.end(), buffer.begin());
        transfer.reply = std::move(answer);
      }
    }
    state_->transfers.push_back(std::move(transfer));
    state_->AfterTransfer();
    return state_->transfers.back().ok;
  }

  std::shared_ptr<State> state_;
  FakeHidDeviceConfig config_;
  bool pending_ = false;
};

std::string Hex(uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

}  // namespace

std::string HidTransfer::Text() const {
  const bool is_set = kind == HidTransferKind::kSetFeature || kind == HidTransferKind::kSetOutput;
  std::string text;
  switch (kind) {
    case HidTransferKind::kSetFeature:
      text = "set";
      break;
    case HidTransferKind::kGetFeature:
      text = "get";
      break;
    case HidTransferKind::kSetOutput:
      text = "out";
      break;
    case HidTransferKind::kGetInput:
      text = "in";
      break;
  }
  text += " " + (sent.empty() ? std::string("??") : Hex(sent[0]));
  if (is_set) {
    for (size_t i = 1; i < sent.size(); ++i)
      text += " " + Hex(sent[i]);
  } else {
    text += "/" + std::to_string(sent.empty() ? 0 : sent.size() - 1);
  }
  if (!ok) text += " refused";
  return text;
}

Bytes FeatureReportDescriptor(std::initializer_list<FeatureItem> items) {
  Bytes out = {
      0x06, 0x00, 0xFF,  // Usage Page (vendor defined 0xFF00)
      0x09, 0x01,        // Usage (1)
      0xA1, 0x01,        // Collection (Application)
      0x15, 0x00,        //   Logical Minimum (0)
      0x26, 0xFF, 0x00,  //   Logical Maximum (255)
      0x75, 0x08,        //   Report Size (8)
  };
  uint8_t usage = 1;
  for (const FeatureItem& item : items) {
    const uint8_t report[] = {
        0x85, item.report_id,   // Report ID
        0x09, usage++,          // Usage
        0x95, item.data_bytes,  // Report Count
        0xB1, 0x02,             // Feature (Data, Variable, Absolute)
    };
    out.insert(out.end(), std::begin(report), std::end(report));
  }
  out.push_back(0xC0);  // End Collection
  return out;
}

Bytes BridgeReportDescriptor(bool legacy) {
  if (legacy) return FeatureReportDescriptor({{0x87, 4}, {0x93, 40}});
  return FeatureReportDescriptor({{0x87, 4}, {0x93, 40}, {0x97, 40}});
}

FakeHidBackend::FakeHidBackend() : state_(std::make_shared<State>()) {
  port::InstallHidBackend(this);
}

FakeHidBackend::~FakeHidBackend() {
  port::InstallHidBackend(nullptr);
}

void FakeHidBackend::AddDevice(FakeHidDeviceConfig config) {
  std::lock_guard lock(state_->mutex);
  state_->devices.push_back({.config = std::move(config)});
}

void FakeHidBackend::AddBridges(int count) {
  for (int i = 0; i < count; ++i)
    AddDevice({.path = "bridge-" + std::to_string(i)});
}

void FakeHidBackend::RemoveDevice(std::string_view path) {
  std::lock_guard lock(state_->mutex);
  state_->Remove(path);
}

void FakeHidBackend::RemoveDeviceAfter(std::string_view path, int k) {
  std::lock_guard lock(state_->mutex);
  state_->remove_path = std::string(path);
  state_->remove_after = state_->transfers_seen + k;
}

void FakeHidBackend::QueueReply(Bytes reply) {
  std::lock_guard lock(state_->mutex);
  state_->replies.push_back(std::move(reply));
}

void FakeHidBackend::OnGet(GetHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->on_get = std::move(handler);
}

void FakeHidBackend::OnSet(SetHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->on_set = std::move(handler);
}

void FakeHidBackend::FailTransfer(int k) {
  std::lock_guard lock(state_->mutex);
  state_->fail_at = state_->transfers_seen + k;
}

void FakeHidBackend::QueueInputReport(Bytes report) {
  std::lock_guard lock(state_->mutex);
  state_->input_reports.push_back(std::move(report));
}

std::vector<HidTransfer> FakeHidBackend::Transfers() const {
  std::lock_guard lock(state_->mutex);
  return state_->transfers;
}

std::vector<std::string> FakeHidBackend::TransferTexts() const {
  std::vector<std::string> texts;
  for (const HidTransfer& transfer : Transfers())
    texts.push_back(transfer.Text());
  return texts;
}

void FakeHidBackend::ClearTransfers() {
  std::lock_guard lock(state_->mutex);
  state_->transfers.clear();
}

std::vector<FakeHidBackend::OpenCall> FakeHidBackend::Opens() const {
  std::lock_guard lock(state_->mutex);
  return state_->opens;
}

int FakeHidBackend::LiveHandles() const {
  std::lock_guard lock(state_->mutex);
  return state_->live_handles;
}

int FakeHidBackend::CancelledReads() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled_reads;
}

std::vector<std::string> FakeHidBackend::Enumerate() {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> paths;
  for (const State::Device& device : state_->devices) {
    if (device.present) paths.push_back(device.config.path);
  }
  return paths;
}

std::unique_ptr<port::HidDevice> FakeHidBackend::Open(std::string_view path,
                                                      port::HidOpenFlags flags) {
  std::lock_guard lock(state_->mutex);
  const State::Device* device = state_->Find(path);
  const bool ok =
      device != nullptr && !(device->config.refuse_read_write && (flags.read || flags.write));
  state_->opens.push_back({.path = std::string(path), .flags = flags, .ok = ok});
  if (!ok) return nullptr;
  return std::make_unique<FakeDevice>(state_, device->config);
}

}  // namespace testing_support
