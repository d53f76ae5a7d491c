#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/hid.h"

namespace port {
namespace {

class CountingDevice final : public HidDevice {
 public:
  explicit CountingDevice(int& destroyed) : destroyed_(destroyed) {}
  ~CountingDevice() override { ++destroyed_; }
  bool GetAttributes(HidAttributes& attributes) override {
    attributes.vendor_id = 0x1209;
    return true;
  }
  bool GetCapabilities(HidCapabilities&) override { return false; }
  bool SetFeature(std::span<const uint8_t>) override { return false; }
  bool GetFeature(std::span<uint8_t>) override { return false; }

 private:
  int& destroyed_;
};

class OneDeviceBackend final : public HidBackend {
 public:
  std::vector<std::string> Enumerate() override { return {"fake0"}; }
  std::unique_ptr<HidDevice> Open(std::string_view path, HidOpenFlags) override {
    if (path != "fake0") return nullptr;
    return std::make_unique<CountingDevice>(destroyed);
  }
  int destroyed = 0;
};

TEST(HidPortTest, InstalledBackendIsCurrentUntilRemoved) {
  OneDeviceBackend fake;
  InstallHidBackend(&fake);
  EXPECT_EQ(&CurrentHidBackend(), &fake);
  EXPECT_EQ(CurrentHidBackend().Enumerate(), std::vector<std::string>{"fake0"});
  InstallHidBackend(nullptr);
  EXPECT_EQ(&CurrentHidBackend(), &SystemHidBackend());
}

TEST(HidPortTest, DevicesAndEventsTravelAsOpaqueHandles) {
  OneDeviceBackend fake;
  EXPECT_EQ(fake.Open("gone", {}), nullptr);

  void* handle = ReleaseHidHandle(fake.Open("fake0", {.read = true, .write = true}));
  ASSERT_NE(handle, nullptr);
  HidAttributes attributes;
  EXPECT_TRUE(HidDeviceFromHandle(handle)->GetAttributes(attributes));
  EXPECT_EQ(attributes.vendor_id, 0x1209);
  EXPECT_FALSE(HidDeviceFromHandle(handle)->ReadOverlapped({}, *fake.MakeEvent(false)));
  EXPECT_EQ(fake.destroyed, 0);
  CloseHidHandle(handle);
  EXPECT_EQ(fake.destroyed, 1);
  CloseHidHandle(nullptr);

  void* event = ReleaseHidEventHandle(fake.MakeEvent(true));
  EXPECT_TRUE(HidEventFromHandle(event)->Wait(0));
  CloseHidEventHandle(event);
  CloseHidEventHandle(nullptr);
}

TEST(HidPortTest, LocalEventIsManualResetAndWakesAWaiter) {
  const std::unique_ptr<HidEvent> event = MakeLocalHidEvent(true);
  EXPECT_TRUE(event->Wait(0));
  EXPECT_TRUE(event->Wait(0));  // stays signalled until reset
  event->Reset();
  EXPECT_FALSE(event->Wait(0));
  EXPECT_FALSE(event->Wait(5));

  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    event->Set();
  });
  EXPECT_TRUE(event->Wait(HidEvent::kInfinite));
  setter.join();
}

}  // namespace
}  // namespace port
