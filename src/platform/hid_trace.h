// The wire trace of HID transfers: a layer around whichever HID backend is installed that writes
// one line per transfer, e.g.
//
//   0 hid set 87 00 12 01 00 ok
//   0 hid get 93 -> 34 12 00 00 ... ok
//   0 hid get 93 fail
//
// The first number is the device index: devices opened for reading or writing are numbered in
// the order they are opened after an enumeration, which is the order of the library's device
// table (it opens its bridges in enumeration order, skipping the others), so the index is the
// one `--device N` and `list` use.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid.h"
#include "platform/trace_log.h"

namespace port {

enum class HidTraceOp : uint8_t { kSetFeature, kGetFeature, kSetOutput, kGetInput };

// One trace line without its newline. data: for a set, the bytes after the report ID; for a get,
// the bytes handed back (reply byte 0 first), not shown when the get failed.
std::string FormatHidTrace(int device, HidTraceOp op, uint8_t report_id,
                           std::span<const uint8_t> data, bool ok);

class HidTraceBackend final : public HidBackend {
 public:
  // inner and log outlive this backend; devices it opened keep the log alive themselves.
  HidTraceBackend(HidBackend& inner, std::shared_ptr<TraceLog> log);
  ~HidTraceBackend() override;

  std::vector<std::string> Enumerate() override;
  std::unique_ptr<HidDevice> Open(std::string_view path, HidOpenFlags flags) override;
  std::unique_ptr<HidEvent> MakeEvent(bool signalled) override;

  struct Shared;

 private:
  HidBackend& inner_;
  std::shared_ptr<Shared> shared_;
};

// Installs a trace layer around the current HID backend for one scope, then puts the backend
// back. Install the backend to trace (an emulation session) before, and remove it after.
class ScopedHidTrace {
 public:
  explicit ScopedHidTrace(std::shared_ptr<TraceLog> log);
  ~ScopedHidTrace();
  ScopedHidTrace(const ScopedHidTrace&) = delete;
  ScopedHidTrace& operator=(const ScopedHidTrace&) = delete;

 private:
  HidBackend& traced_;
  HidTraceBackend layer_;
};

}  // namespace port
