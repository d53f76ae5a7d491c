// The HID backend over SetupAPI and hid.dll. Wine may show HID interfaces of its own (a virtual
// mouse and keyboard); they are no bridges, but they show the backend's translation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>

#include "platform/hid.h"
#include "support/temp_dir.h"

namespace {

TEST(Win32HidBackendTest, OpensOnlyPresentHidInterfaces) {
  const testing_support::TempDir dir;
  const std::string file = (dir.path() / "not-a-device").string();
  std::ofstream(file) << "x";
  port::HidBackend& backend = port::SystemHidBackend();
  EXPECT_EQ(backend.Open(file, {.read = true, .write = true}), nullptr);
  EXPECT_EQ(backend.Open("", {}), nullptr);
}

TEST(Win32HidBackendTest, PresentInterfacesGiveAttributesAndCapabilities) {
  port::HidBackend& backend = port::SystemHidBackend();
  const std::vector<std::string> paths = backend.Enumerate();
  if (paths.empty()) GTEST_SKIP() << "no HID interface on this system";
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // No access rights: enough for attributes and capabilities, as for a keyboard in use.
    const auto device = backend.Open(path, {});
    if (device == nullptr) continue;
    port::HidAttributes attributes;
    EXPECT_TRUE(device->GetAttributes(attributes));
    port::HidCapabilities caps;
    ASSERT_TRUE(device->GetCapabilities(caps));
    EXPECT_NE(caps.usage_page, 0);
    const auto& input = caps[port::HidReportKind::kInput];
    for (const port::HidValueCaps& value : input.values) {
      EXPECT_LE(value.usage_min, value.usage_max);
      EXPECT_GT(value.bit_size, 0);
    }
    // A report the device does not have fails and leaves the buffer as it was.
    std::array<uint8_t, 9> report{0x87, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::array<uint8_t, 9> before = report;
    if (!device->GetFeature(report)) {
      EXPECT_EQ(report, before);
    }
  }
}

}  // namespace
