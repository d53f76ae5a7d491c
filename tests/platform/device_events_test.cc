/*
 * Covers the way from a raw device event to the listeners: DeviceChangeFromEvent filters events,
 * RaiseDeviceChange hands a change to the registered listeners, and tokens from
 * AddDeviceChangeListener undo a registration. Listeners are shared by the whole process, so each
 * test removes its own. The last test only starts and stops the real monitor.
 */
#include "platform/device_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace port {
namespace {

using Action = DeviceChangeAction;

// An event must pass three checks: the action is add or remove, the subsystem is a watched one,
// and the node is not empty. Each nullopt row fails just one of them.
TEST(DeviceEvents, OnlyNodesAddedOrRemovedInTheWatchedSubsystemsAreChanges) {
  const struct {
    const char* action;
    const char* subsystem;
    const char* node;
    std::optional<DeviceChange> change;
  } cases[] = {
      {"add", "hidraw", "/dev/hidraw3", DeviceChange{Action::kArrival, "hidraw", "/dev/hidraw3"}},
      {"remove", "video4linux", "/dev/video0",
       DeviceChange{Action::kRemoval, "video4linux", "/dev/video0"}},
      {"change", "hidraw", "/dev/hidraw3", std::nullopt},
      {"bind", "hidraw", "/dev/hidraw3", std::nullopt},
      {"add", "usb", "/dev/bus/usb/001/004", std::nullopt},
      {"add", "hidraw", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.subsystem + " " + c.node);
    EXPECT_EQ(DeviceChangeFromEvent(c.action, c.subsystem, c.node), c.change);
  }
}

TEST(DeviceEvents, EveryListenerHearsEachChangeUntilRemoved) {
  std::vector<DeviceChange> first;
  std::vector<int> second;
  const int a = AddDeviceChangeListener([&](const DeviceChange& c) { first.push_back(c); });
  // Captured by reference, because the token exists only once the call that registers the lambda
  // has returned.
  int b = -1;
  // Removing itself from inside a listener neither deadlocks nor is called again.
  b = AddDeviceChangeListener([&](const DeviceChange&) {
    second.push_back(1);
    RemoveDeviceChangeListener(b);
  });
  const DeviceChange arrival{Action::kArrival, "hidraw", "/dev/hidraw0"};
  RaiseDeviceChange(arrival);
  // Only the first listener hears this one, as the second removed itself during the first raise.
  RaiseDeviceChange(arrival);
  RemoveDeviceChangeListener(a);
  RaiseDeviceChange(arrival);
  EXPECT_EQ(first, (std::vector<DeviceChange>{arrival, arrival}));
  EXPECT_EQ(second.size(), 1u);
}

// A window that removes its listener may go away right after: no call may still be running.
TEST(DeviceEvents, RemovalWaitsForACallRunningOnAnotherThread) {
  std::atomic<bool> entered{false};
  std::atomic<bool> left{false};
  const int token = AddDeviceChangeListener([&](const DeviceChange&) {
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left = true;
  });
  std::thread raiser([] { RaiseDeviceChange({Action::kRemoval, "hidraw", "/dev/hidraw0"}); });
  while (!entered)
    std::this_thread::yield();
  // The listener has entered and is probably still asleep, so a removal that did not wait would
  // most likely find left still false.
  RemoveDeviceChangeListener(token);
  EXPECT_TRUE(left);
  raiser.join();
}

TEST(DeviceEvents, TheSystemMonitorStartsAndStops) {
  std::unique_ptr<DeviceChangeWatch> watch = WatchSystemDeviceChanges();
  if (watch == nullptr) GTEST_SKIP() << "no udev monitor here";
  watch.reset();  // must not hang on its thread
}

}  // namespace
}  // namespace port
