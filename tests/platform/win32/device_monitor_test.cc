// The Windows device-change monitor: which WM_DEVICECHANGE broadcasts are changes, and its hidden
// window feeding the listeners until the monitor goes.
#include <windows.h>
// after windows.h
#include <dbt.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/device_events.h"
#include "platform/win32/device_broadcast.h"

namespace port {
namespace {

using Action = DeviceChangeAction;

// A DEV_BROADCAST_DEVICEINTERFACE_W with room for the name; size_chars limits what dbch_size
// admits of it (the name is not terminated within it when that is shorter).
struct InterfaceBroadcast {
  // DWORD elements give the buffer the alignment the structure needs, and a vector lets each copy
  // of the object carry a message of its own.
  std::vector<DWORD> storage;

  // Storage is sized from the real name but dbcc_size from size_chars, so a message can claim less
  // than it holds.
  InterfaceBroadcast(const GUID& interface_class, const std::wstring& name, size_t size_chars,
                     DWORD type = DBT_DEVTYP_DEVICEINTERFACE) {
    const size_t name_offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    // The name starts at byte 28. For the six characters of \\?\tv this makes (28 + 7 * 2) / 4 + 1
    // = 11 DWORDs, or 44 bytes, exactly what a size_chars of 8 claims (28 + 8 * 2). The added
    // DWORD covers that spare character, which resize() leaves zero.
    storage.resize((name_offset + (name.size() + 1) * sizeof(wchar_t)) / sizeof(DWORD) + 1);
    auto* broadcast = get();
    // A size_chars of 0 gives 28, a header without any name; 4 gives 36, which ends inside the HID
    // path.
    broadcast->dbcc_size = static_cast<DWORD>(name_offset + size_chars * sizeof(wchar_t));
    broadcast->dbcc_devicetype = type;
    broadcast->dbcc_classguid = interface_class;
    name.copy(broadcast->dbcc_name, name.size());
    broadcast->dbcc_name[name.size()] = L'\0';
  }
  DEV_BROADCAST_DEVICEINTERFACE_W* get() {
    return reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
  }
  // Points into this object's own storage, so it is good only while the object lives.
  LPARAM lparam() { return reinterpret_cast<LPARAM>(get()); }
};

const std::wstring kHidPath =
    L"\\\\?\\hid#vid_1209&pid_0001#7&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
// Narrows each wchar_t to a char, which keeps the text intact because the path is plain ASCII.
const std::string kHidPathText(kHidPath.begin(), kHidPath.end());

TEST(Win32DeviceBroadcastTest, OnlyWatchedInterfacesArrivingOrLeavingAreChanges) {
  const GUID other_class = {
      0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
  // Counts the terminator, so the reader finds it within the claimed size.
  const size_t whole = kHidPath.size() + 1;
  const struct {
    const char* what;
    WPARAM event;
    InterfaceBroadcast broadcast;
    std::optional<DeviceChange> change;
  } cases[] = {
      {"hid arrival",
       DBT_DEVICEARRIVAL,
       {win32::HidInterfaceClass(), kHidPath, whole},
       DeviceChange{Action::kArrival, "hid", kHidPathText}},
      {"video removal",
       DBT_DEVICEREMOVECOMPLETE,
       {win32::VideoInterfaceClass(), L"\\\\?\\cam", 9},
       DeviceChange{Action::kRemoval, "video", "\\\\?\\cam"}},
      {"bda arrival",
       DBT_DEVICEARRIVAL,
       {win32::BdaReceiverInterfaceClass(), L"\\\\?\\tv", 8},
       DeviceChange{Action::kArrival, "bda", "\\\\?\\tv"}},
      // The size bounds an unterminated name.
      {"name cut by its size",
       DBT_DEVICEARRIVAL,
       {win32::HidInterfaceClass(), kHidPath, 4},
       DeviceChange{Action::kArrival, "hid", kHidPathText.substr(0, 4)}},
      {"query before removal",
       DBT_DEVICEQUERYREMOVE,
       {win32::HidInterfaceClass(), kHidPath, whole},
       std::nullopt},
      {"other class", DBT_DEVICEARRIVAL, {other_class, kHidPath, whole}, std::nullopt},
      {"volume, not an interface",
       DBT_DEVICEARRIVAL,
       {win32::HidInterfaceClass(), kHidPath, whole, DBT_DEVTYP_VOLUME},
       std::nullopt},
      {"no name", DBT_DEVICEARRIVAL, {win32::HidInterfaceClass(), L"", 1}, std::nullopt},
      {"header only", DBT_DEVICEARRIVAL, {win32::HidInterfaceClass(), kHidPath, 0}, std::nullopt},
  };
  // Copied because cases is const and lparam() is not; the pointer then leads into the copy's
  // storage, alive for the whole iteration.
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(win32::DeviceChangeFromBroadcast(c.event, c.broadcast.lparam()), c.change);
  }
  // With an lParam of 0 there is no structure to read, so even an arrival must give no change.
  EXPECT_EQ(win32::DeviceChangeFromBroadcast(DBT_DEVNODES_CHANGED, 0), std::nullopt);
  EXPECT_EQ(win32::DeviceChangeFromBroadcast(DBT_DEVICEARRIVAL, 0), std::nullopt);
}

// Message-only windows are found only by searching under HWND_MESSAGE. The result is null when no
// window of the class is left.
HWND WatchWindow() {
  return FindWindowExW(HWND_MESSAGE, nullptr, win32::kDeviceWatchWindowClass, nullptr);
}

TEST(Win32DeviceMonitorTest, ItsWindowFeedsTheListenersUntilItStops) {
  std::unique_ptr<DeviceChangeWatch> watch = WatchSystemDeviceChanges();
  if (watch == nullptr) GTEST_SKIP() << "no device notifications here";
  const HWND window = WatchWindow();
  ASSERT_NE(window, nullptr);

  // Both locals are written on the monitor's thread and read here without a lock; the blocking
  // SendMessageW calls provide the order. The listener holds references to them, so it is removed
  // before they go out of scope.
  std::vector<DeviceChange> heard;
  DWORD listener_thread = 0;
  const int token = AddDeviceChangeListener([&](const DeviceChange& change) {
    heard.push_back(change);
    listener_thread = GetCurrentThreadId();
  });
  InterfaceBroadcast arrival(win32::HidInterfaceClass(), kHidPath, kHidPath.size() + 1);
  // Sent, not posted: it returns once the monitor's thread has handled it.
  EXPECT_EQ(SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, arrival.lparam()), TRUE);
  // Must add nothing: the list compared below holds the arrival alone.
  SendMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  RemoveDeviceChangeListener(token);

  EXPECT_EQ(heard, (std::vector<DeviceChange>{{Action::kArrival, "hid", kHidPathText}}));
  // Asked while the window still exists, as a destroyed one has no thread to report.
  EXPECT_EQ(listener_thread, GetWindowThreadProcessId(window, nullptr));
  EXPECT_NE(listener_thread, GetCurrentThreadId()) << "listeners run on the monitor's thread";

  // Nothing waits after this, so the window has to be gone by the time the watch's destructor
  // returns.
  watch.reset();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(WatchWindow(), nullptr);
}

}  // namespace
}  // namespace port
