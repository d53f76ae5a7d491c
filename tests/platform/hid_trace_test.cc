#include "platform/hid_trace.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace port {
namespace {

using testing_support::Bytes;

TEST(HidTraceTest, LineFormats) {
  const Bytes command{0x00, 0x12, 0x01, 0x00};
  const Bytes reply{0x34, 0x12, 0x00, 0xab};
  const struct {
    int device;
    HidTraceOp op;
    uint8_t id;
    Bytes data;
    bool ok;
    const char* line;
  } cases[] = {
      {0, HidTraceOp::kSetFeature, 0x87, command, true, "0 hid set 87 00 12 01 00 ok"},
      {3, HidTraceOp::kSetFeature, 0x97, {0x0c, 0xff}, false, "3 hid set 97 0c ff fail"},
      {0, HidTraceOp::kGetFeature, 0x93, reply, true, "0 hid get 93 -> 34 12 00 ab ok"},
      {12, HidTraceOp::kGetFeature, 0x93, reply, false, "12 hid get 93 fail"},
      {1, HidTraceOp::kSetOutput, 0x05, {0x01}, true, "1 hid set-output 05 01 ok"},
      {1, HidTraceOp::kGetInput, 0x0a, {0xfe}, true, "1 hid get-input 0a -> fe ok"},
      {0, HidTraceOp::kSetFeature, 0x87, {}, true, "0 hid set 87 ok"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatHidTrace(c.device, c.op, c.id, c.data, c.ok), c.line);
}

// Answers every get with the path's last character, so a line shows which device it came from.
class EchoDevice final : public HidDevice {
 public:
  explicit EchoDevice(char tag) : tag_(static_cast<uint8_t>(tag)) {}
  bool GetAttributes(HidAttributes&) override { return true; }
  bool GetCapabilities(HidCapabilities&) override { return true; }
  bool SetFeature(std::span<const uint8_t> report) override { return report.size() > 1; }
  bool GetFeature(std::span<uint8_t> report) override {
    std::fill(report.begin(), report.end(), uint8_t{0});
    report[0] = tag_;
    return true;
  }

 private:
  uint8_t tag_;
};

class EchoBackend final : public HidBackend {
 public:
  std::vector<std::string> Enumerate() override { return paths; }
  std::unique_ptr<HidDevice> Open(std::string_view path, HidOpenFlags) override {
    return std::make_unique<EchoDevice>(path.back());
  }
  std::vector<std::string> paths{"kbd", "bridgeA", "bridgeB"};
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The index is the device's place among the handles opened for access since the enumeration:
// the library's table order, whatever else the search looked at.
TEST(HidTraceTest, DevicesAreNumberedInTheOrderTheyAreOpenedForAccess) {
  EchoBackend inner;
  std::ostringstream out;
  HidTraceBackend trace(inner, std::make_shared<TraceLog>(out));
  const HidOpenFlags access{.read = true, .write = true};

  ASSERT_EQ(trace.Enumerate().size(), 3u);
  for (const std::string& path : inner.paths)
    trace.Open(path, {});                  // the search's query-only handles
  auto b = trace.Open("bridgeB", access);  // B was found first this time
  auto a = trace.Open("bridgeA", access);
  const auto get = [](const std::unique_ptr<HidDevice>& device) {
    Bytes buffer{0x93, 0, 0};
    return device->GetFeature(buffer);
  };
  ASSERT_TRUE(get(a));
  ASSERT_TRUE(b->SetFeature(Bytes{0x87, 0x08}));
  EXPECT_FALSE(b->SetFeature(Bytes{0x87}));
  auto a_again = trace.Open("bridgeA", access);
  ASSERT_TRUE(get(a_again));

  // A new enumeration numbers afresh; a handle from before keeps its number.
  trace.Enumerate();
  auto a_new = trace.Open("bridgeA", access);
  ASSERT_TRUE(get(a_new));
  ASSERT_TRUE(get(b));

  EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{
                                  "1 hid get 93 -> 41 00 ok",
                                  "0 hid set 87 08 ok",
                                  "0 hid set 87 fail",
                                  "1 hid get 93 -> 41 00 ok",
                                  "0 hid get 93 -> 41 00 ok",
                                  "0 hid get 93 -> 42 00 ok",
                              }));
}

TEST(HidTraceTest, ScopedTraceWrapsTheCurrentBackendAndPutsItBack) {
  EchoBackend inner;
  InstallHidBackend(&inner);
  std::ostringstream out;
  {
    ScopedHidTrace trace(std::make_shared<TraceLog>(out));
    EXPECT_NE(&CurrentHidBackend(), &inner);
    auto device = CurrentHidBackend().Open("bridgeA", {.read = true});
    ASSERT_TRUE(device->SetFeature(Bytes{0x87, 0x01}));
  }
  EXPECT_EQ(&CurrentHidBackend(), &inner);
  InstallHidBackend(nullptr);
  EXPECT_EQ(out.str(), "0 hid set 87 01 ok\n");
}

}  // namespace
}  // namespace port
