// The emulated ports as a session installs them: the HID backend over the registry, the
// program's clock, and the memories saved at the end.
#include "platform/emulated/emulation_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "emu/device_registry.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace port {
namespace {

using testing_support::Bytes;

TEST(EmulationSession, HidBackendFollowsTheRegistry) {
  std::string error;
  const std::vector<std::string> device_strings{"hid", "hid,vid=0x1234,legacy"};
  auto session = EmulationSession::Start(device_strings, &error);
  ASSERT_NE(session, nullptr) << error;
  HidBackend& backend = CurrentHidBackend();
  const std::vector<std::string> paths = backend.Enumerate();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_NE(paths[1].find("vid_1234"), std::string::npos) << paths[1];

  auto first = backend.Open(paths[0], {.read = true, .write = true});
  auto second = backend.Open(paths[1], {.read = true, .write = true});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(backend.Open("\\\\?\\hid#nothing", {}), nullptr);
  HidAttributes attributes;
  ASSERT_TRUE(second->GetAttributes(attributes));
  EXPECT_EQ(attributes.vendor_id, 0x1234);
  HidCapabilities caps;
  ASSERT_TRUE(second->GetCapabilities(caps));
  EXPECT_EQ(caps[HidReportKind::kFeature].values.size(), 2u) << "legacy: 0x87 and 0x93 only";
  Bytes reply(41, 0x00);
  reply[0] = 0x93;
  ASSERT_TRUE(first->SetFeature(Bytes{0x87, 0x08, 0x00, 0x00, 0x04}));
  ASSERT_TRUE(first->GetFeature(reply));
  EXPECT_EQ(reply[0], 0x51);

  // Unplugged: the handle fails every call, and the device leaves enumeration.
  emu::Registry().Detach(emu::Registry().Attached().front().id);
  EXPECT_EQ(backend.Enumerate(), std::vector<std::string>{paths[1]});
  EXPECT_FALSE(first->SetFeature(Bytes{0x87, 0x08, 0x00, 0x00, 0x04}));
  EXPECT_FALSE(first->GetFeature(reply));
  EXPECT_FALSE(first->GetAttributes(attributes));
  EXPECT_FALSE(first->GetCapabilities(caps));
  EXPECT_TRUE(second->GetAttributes(attributes));

  EXPECT_TRUE(session->Finish(&error)) << error;
  EXPECT_EQ(&CurrentHidBackend(), &SystemHidBackend());
  EXPECT_TRUE(emu::Registry().Attached().empty());
}

TEST(EmulationSession, ProgramRunsOnTheVirtualClockUnlessADeviceIsRealtime) {
  std::string error;
  {
    const std::vector<std::string> device_strings{"hid"};
    auto session = EmulationSession::Start(device_strings, &error);
    ASSERT_NE(session, nullptr) << error;
    ASSERT_EQ(&CurrentClock(), session->clock());
    const uint32_t start = GetTickCount();
    for (int i = 0; i < 1000; ++i)
      GetTickCount();
    EXPECT_EQ(GetTickCount() - start, 1u) << "1 us per tick read";
    Sleep(3000);
    EXPECT_EQ(GetTickCount() - start, 3001u);
  }
  EXPECT_EQ(&CurrentClock(), &SystemClock());

  const std::vector<std::string> mixed{"hid", "hid,realtime"};
  auto session = EmulationSession::Start(mixed, &error);
  ASSERT_NE(session, nullptr) << error;
  EXPECT_EQ(session->clock(), nullptr);
  EXPECT_EQ(&CurrentClock(), &SystemClock());
  for (const auto& device : session->devices())
    EXPECT_TRUE(device->config().realtime);
}

TEST(EmulationSession, RefusedLinesInstallNothingAndSaveErrorsAreReported) {
  testing_support::TempDir dir;
  std::string error;
  const std::vector<std::string> bad{"hid", "hid,gen=2"};
  EXPECT_EQ(EmulationSession::Start(bad, &error), nullptr);
  EXPECT_NE(error.find("(device 1)"), std::string::npos) << error;
  EXPECT_EQ(&CurrentHidBackend(), &SystemHidBackend());
  EXPECT_TRUE(emu::Registry().Attached().empty());

  const std::vector<std::string> device_strings{"hid", "hid,state=" + dir.path().string()};
  std::vector<std::string> reported;
  {
    auto session = EmulationSession::Start(
        device_strings, &error, [&](const std::string& message) { reported.push_back(message); });
    ASSERT_NE(session, nullptr) << error;
    // Nothing can be renamed over a folder: the save of device 1 fails.
    std::filesystem::create_directory(dir.path() / "eeprom.bin");
  }
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].rfind("emulated device 1: memories not saved: ", 0), 0u) << reported[0];
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "flash.bin")) << "the other file is saved";
}

}  // namespace
}  // namespace port
