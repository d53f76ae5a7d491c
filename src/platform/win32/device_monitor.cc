// Device-interface arrivals and removals reach only windows that registered for them, so the
// monitor runs a message-only window on a thread of its own, registered for the HID, video
// capture and BDA receiver interface classes. (The dialog's own window sees only the untargeted
// DBT_DEVNODES_CHANGED broadcasts, which a message-only window never gets.)
#include <windows.h>
// after windows.h
#include <dbt.h>

#include <future>
#include <thread>
#include <vector>

#include "platform/device_events.h"
#include "platform/win32/device_broadcast.h"

namespace port {
namespace {

LRESULT CALLBACK WatchWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DEVICECHANGE) {
    if (const std::optional<DeviceChange> change = win32::DeviceChangeFromBroadcast(wparam, lparam))
      RaiseDeviceChange(*change);
    return TRUE;
  }
  if (message == WM_CLOSE) {
    PostQuitMessage(0);  // the thread unregisters and destroys the window after its loop
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool RegisterWatchClass(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WatchWindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = win32::kDeviceWatchWindowClass;
  return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

class Win32DeviceWatch final : public DeviceChangeWatch {
 public:
  // Null when the window or every registration fails.
  static std::unique_ptr<Win32DeviceWatch> Start() {
    std::unique_ptr<Win32DeviceWatch> watch(new Win32DeviceWatch);
    std::promise<HWND> ready;
    std::future<HWND> window = ready.get_future();
    // The thread owns the promise: set_value may still be running when get() returns.
    watch->thread_ = std::thread([ready = std::move(ready)]() mutable { Run(ready); });
    watch->window_ = window.get();
    if (watch->window_ == nullptr) {
      watch->thread_.join();
      return nullptr;
    }
    return watch;
  }

  ~Win32DeviceWatch() override {
    if (!thread_.joinable()) return;
    // A full message queue refuses the post for a moment; a window already gone has ended its
    // loop.
    while (!PostMessageW(window_, WM_CLOSE, 0, 0) && IsWindow(window_))
      Sleep(10);
    thread_.join();
  }

 private:
  Win32DeviceWatch() = default;

  static void Run(std::promise<HWND>& ready) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND window = RegisterWatchClass(instance)
                      ? CreateWindowExW(0, win32::kDeviceWatchWindowClass, L"", 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, instance, nullptr)
                      : nullptr;
    std::vector<HDEVNOTIFY> registrations;
    if (window != nullptr) {
      for (const GUID* interface_class :
           {&win32::HidInterfaceClass(), &win32::VideoInterfaceClass(),
            &win32::BdaReceiverInterfaceClass()}) {
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = *interface_class;
        if (HDEVNOTIFY registration =
                RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE))
          registrations.push_back(registration);
      }
    }
    if (registrations.empty()) {
      if (window != nullptr) DestroyWindow(window);
      ready.set_value(nullptr);
      return;
    }
    ready.set_value(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
      DispatchMessageW(&message);
    for (HDEVNOTIFY registration : registrations)
      UnregisterDeviceNotification(registration);
    DestroyWindow(window);
  }

  HWND window_ = nullptr;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<DeviceChangeWatch> WatchSystemDeviceChanges() {
  return Win32DeviceWatch::Start();
}

}  // namespace port
