// A scripted HID backend for tests: interfaces with any report descriptor, every transfer kept
// as bytes, gets answered from a queue or a callback, and failures on demand (a refused
// transfer, the k-th transfer, a device that vanishes).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid.h"
#include "support/bytes.h"

namespace testing_support {

using testing_support::Bytes;

enum class HidTransferKind { kSetFeature, kGetFeature, kSetOutput, kGetInput };

struct HidTransfer {
  std::string path{};
  HidTransferKind kind = HidTransferKind::kSetFeature;
  Bytes sent{};   // the buffer as handed in, report ID first
  Bytes reply{};  // a get's buffer afterwards; empty when refused
  bool ok = false;

  // "set 87 01 00 00 00" (every data byte), "get 93/40" (data bytes asked for); a refused
  // transfer ends in " refused".
  std::string Text() const;
};

// One feature report of a test descriptor: a value item of `data_bytes` 8-bit fields.
struct FeatureItem {
  uint8_t report_id;
  uint8_t data_bytes;
};

// A vendor collection whose feature reports are one value item each, in this order.
Bytes FeatureReportDescriptor(std::initializer_list<FeatureItem> items);
// What a bridge offers: 0x87 (4 bytes), 0x93 (40) and, unless legacy, 0x97 (40).
Bytes BridgeReportDescriptor(bool legacy = false);

struct FakeHidDeviceConfig {
  std::string path;
  Bytes report_descriptor = BridgeReportDescriptor();
  port::HidAttributes attributes{.vendor_id = 0x1209, .product_id = 0x2002, .version_number = 1};
  bool refuse_read_write = false;  // only query-only opens succeed
};

class FakeHidBackend final : public port::HidBackend {
 public:
  // Handler for a get: buffer[0] holds the report ID; fill it and return true, or refuse.
  using GetHandler = std::function<bool(const std::string& path, std::span<uint8_t> buffer)>;
  // Handler for a set: return false to refuse the report.
  using SetHandler = std::function<bool(const std::string& path, std::span<const uint8_t> report)>;

  struct OpenCall {
    std::string path;
    port::HidOpenFlags flags;
    bool ok;
  };

  // Installs itself as the process-wide HID backend; the destructor puts the system one back.
  FakeHidBackend();
  ~FakeHidBackend() override;
  FakeHidBackend(const FakeHidBackend&) = delete;
  FakeHidBackend& operator=(const FakeHidBackend&) = delete;

  // Interfaces enumerate in the order they were added.
  void AddDevice(FakeHidDeviceConfig config);
  // Adds `count` bridges named "bridge-0", "bridge-1", ...
  void AddBridges(int count);
  // The device is unplugged: it no longer enumerates or opens, and its open handles fail every
  // transfer.
  void RemoveDevice(std::string_view path);
  // The device vanishes right after the k-th transfer from now on (1: the next).
  void RemoveDeviceAfter(std::string_view path, int k);

  // Gets take the next queued reply (copied over the buffer from byte 0), then ask the get
  // handler; with neither, they are refused. Sets are accepted unless the set handler refuses.
  void QueueReply(Bytes reply);
  void OnGet(GetHandler handler);
  void OnSet(SetHandler handler);
  // The k-th transfer from now on (1: the next) is refused.
  void FailTransfer(int k);
  // The next overlapped read completes with this input report; without one a read stays pending.
  void QueueInputReport(Bytes report);

  std::vector<HidTransfer> Transfers() const;
  std::vector<std::string> TransferTexts() const;
  void ClearTransfers();
  std::vector<OpenCall> Opens() const;
  int LiveHandles() const;
  int CancelledReads() const;

  std::vector<std::string> Enumerate() override;
  std::unique_ptr<port::HidDevice> Open(std::string_view path, port::HidOpenFlags flags) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace testing_support
