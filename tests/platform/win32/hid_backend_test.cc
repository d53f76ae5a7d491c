// The HID backend over SetupAPI and hid.dll. Wine shows HID interfaces of its own when it has a
// display (a virtual mouse and keyboard, VID 0x845e, usage page 1, no feature reports); they are
// no bridges, but they show the backend's translation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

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

// True when the device declares a feature report with this ID; the test sends none of those.
bool DeclaresFeature(const port::HidCapabilities& caps, uint8_t id) {
  const auto& feature = caps[port::HidReportKind::kFeature];
  return std::any_of(feature.values.begin(), feature.values.end(),
                     [id](const auto& value) { return value.report_id == id; }) ||
         std::any_of(feature.buttons.begin(), feature.buttons.end(),
                     [id](const auto& button) { return button.report_id == id; });
}

// A report the device does not declare is refused by the class driver without reaching the
// device, so the probe is safe on any HID interface (Wine's virtual mouse and keyboard under a
// display, a user's keyboard): it fails at once and leaves the buffer as it was.
void ExpectUndeclaredFeatureRefused(port::HidDevice& device) {
  std::array<uint8_t, 9> report{0x87, 1, 2, 3, 4, 5, 6, 7, 8};
  const std::array<uint8_t, 9> before = report;
  EXPECT_FALSE(device.GetFeature(report));
  EXPECT_EQ(report, before);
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
    if (!DeclaresFeature(caps, 0x87)) ExpectUndeclaredFeatureRefused(*device);
  }
}

// On a handle opened for overlapped reads: a read that no report answers is cancelled and
// leaves the device usable, and report transfers still end before they return.
TEST(Win32HidBackendTest, OverlappedHandlesReadAndTransfer) {
  port::HidBackend& backend = port::SystemHidBackend();
  int opened = 0;
  for (const std::string& path : backend.Enumerate()) {
    SCOPED_TRACE(path);
    const auto device = backend.Open(path, {.read = true, .overlapped = true});
    port::HidCapabilities caps;
    if (device == nullptr || !device->GetCapabilities(caps)) continue;
    const size_t length = caps[port::HidReportKind::kInput].report_byte_length;
    if (length == 0) continue;
    ++opened;
    std::vector<uint8_t> buffer(length);
    const auto event = backend.MakeEvent(false);
    ASSERT_TRUE(device->ReadOverlapped(buffer, *event));
    // A report that already came in (mouse input) ends the first read; only a pending one
    // refuses a second.
    if (!event->Wait(0)) {
      EXPECT_FALSE(device->ReadOverlapped(buffer, *event)) << "one read at a time";
    }
    event->Wait(50);  // a user may move the mouse: either outcome is fine
    device->CancelRead();
    event->Reset();
    ASSERT_TRUE(device->ReadOverlapped(buffer, *event)) << "usable after the cancel";
    if (!DeclaresFeature(caps, 0x87)) ExpectUndeclaredFeatureRefused(*device);
    // Destroying the device ends the read that is still pending.
  }
  if (opened == 0) GTEST_SKIP() << "no HID interface to read on this system";
}

// A handle opened without overlapped I/O would block in ReadFile: the read is refused.
TEST(Win32HidBackendTest, ReadsNeedAnOverlappedHandle) {
  port::HidBackend& backend = port::SystemHidBackend();
  for (const std::string& path : backend.Enumerate()) {
    const auto device = backend.Open(path, {.read = true});
    if (device == nullptr) continue;
    std::array<uint8_t, 64> buffer{};
    EXPECT_FALSE(device->ReadOverlapped(buffer, *backend.MakeEvent(false)));
    return;
  }
  GTEST_SKIP() << "no HID interface to read on this system";
}

}  // namespace
