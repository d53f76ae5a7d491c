// Any device behaviour behind the HID port: which feature transfers succeed and what every get
// hands back come from the input, and so do the arguments of the public calls that reach a HID
// bridge. Nothing may read or write outside a report or a caller's buffer (the sanitizers watch),
// hang, or hand the port a report it cannot carry.
//
// Input: byte 0 the device count (1..3) and, in bit 7, whether the library is opened for HID
// devices only; bytes 1..2 which groups of calls run (reply_fuzz.h), then the stream that the
// calls' arguments and the device's answers are both drawn from. Past its end transfers succeed
// with zeros, and after 256 of those they fail.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devlib/transport/hiddev.h"
#include "emu/hid_report_descriptor.h"
#include "platform/hid.h"
#include "platform/hid_descriptor.h"
#include "reply_fuzz.h"

namespace {

using fuzz::Check;
using fuzz::g_stream;

constexpr uint8_t kReportIds[] = {0x87, 0x93, 0x97};
constexpr size_t kMaxReport = devlib::kHidMaxReportData + 1;

bool KnownReport(uint8_t id) {
  for (uint8_t known : kReportIds) {
    if (id == known) return true;
  }
  return false;
}

class FuzzedBridge final : public port::HidDevice {
 public:
  bool GetAttributes(port::HidAttributes& attributes) override {
    attributes = {0x1209, 0x0001, 0x0100};
    return true;
  }
  bool GetCapabilities(port::HidCapabilities& caps) override {
    // Parsed once: the descriptor is the emulator's, the same for every device.
    static const port::HidDescriptorParse parse =
        port::ParseHidReportDescriptor(emu::BridgeHidReportDescriptor(true));
    if (!parse.ok()) return false;
    caps = parse.collections.front();
    return true;
  }
  bool SetFeature(std::span<const uint8_t> report) override {
    Check(!report.empty() && report.size() <= kMaxReport && KnownReport(report[0]));
    return !fuzz::TransferRefused();
  }
  bool GetFeature(std::span<uint8_t> report) override {
    Check(!report.empty() && report.size() <= kMaxReport && KnownReport(report[0]));
    if (fuzz::TransferRefused()) return false;
    g_stream.Fill(report);
    return true;
  }
};

class FuzzedBackend final : public port::HidBackend {
 public:
  std::vector<std::string> Enumerate() override { return paths; }
  std::unique_ptr<port::HidDevice> Open(std::string_view, port::HidOpenFlags) override {
    return std::make_unique<FuzzedBridge>();
  }
  std::vector<std::string> paths;
};

struct Setup {
  Setup() { port::InstallHidBackend(&backend); }
  fuzz::LibrarySetup library;
  FuzzedBackend backend;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 3) return 0;
  const int devices = 1 + data[0] % 3;
  const uint16_t groups = static_cast<uint16_t>(data[1] | data[2] << 8);
  g_stream.Reset(std::span(data, size).subspan(3));

  setup.backend.paths.clear();
  for (int i = 0; i < devices; ++i)
    setup.backend.paths.push_back("fuzz-" + std::to_string(i));

  fuzz::ResetLibrary();
  if (((data[0] & 0x80) != 0 ? devlib::ovVidHidCls_Init_Ex(2) : devlib::ovVidHidCls_Init()) == 1) {
    Check(devlib::ovVidHidCls_GetDevCount() == devices);
    fuzz::RunGroups(groups, devices);
  }
  devlib::ovVidHidCls_UnInit();
  fuzz::CheckClosed(setup.library);
  return 0;
}
