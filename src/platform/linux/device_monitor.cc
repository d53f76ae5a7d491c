#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "platform/device_events.h"

namespace port {
namespace {

// Owns the udev context and monitor, and the thread that reads the monitor until an eventfd
// tells it to stop.
class UdevWatch final : public DeviceChangeWatch {
 public:
  UdevWatch(udev* context, udev_monitor* monitor, int stop_fd)
      : context_(context), monitor_(monitor), stop_fd_(stop_fd), thread_([this] { Run(); }) {}

  ~UdevWatch() override {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_fd_, &one, sizeof one);
    thread_.join();
    ::close(stop_fd_);
    udev_monitor_unref(monitor_);
    udev_unref(context_);
  }

 private:
  void Run() {
    pollfd fds[2] = {{.fd = udev_monitor_get_fd(monitor_), .events = POLLIN, .revents = 0},
                     {.fd = stop_fd_, .events = POLLIN, .revents = 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) != 0) {
        ReceiveOne();
      } else if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        return;  // the monitor's socket is broken: polling it again would spin
      }
    }
  }

  void ReceiveOne() {
    udev_device* device = udev_monitor_receive_device(monitor_);
    if (device == nullptr) return;
    const char* action = udev_device_get_action(device);
    const char* subsystem = udev_device_get_subsystem(device);
    const char* node = udev_device_get_devnode(device);
    const std::optional<DeviceChange> change =
        DeviceChangeFromEvent(action != nullptr ? action : "",
                              subsystem != nullptr ? subsystem : "", node != nullptr ? node : "");
    udev_device_unref(device);
    if (change) RaiseDeviceChange(*change);
  }

  udev* const context_;
  udev_monitor* const monitor_;
  const int stop_fd_;
  std::thread thread_;  // last: it starts once everything else is set
};

}  // namespace

std::unique_ptr<DeviceChangeWatch> WatchSystemDeviceChanges() {
  udev* context = udev_new();
  if (context == nullptr) return nullptr;
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  const int stop_fd = ::eventfd(0, EFD_CLOEXEC);
  if (monitor == nullptr || stop_fd < 0 ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (stop_fd >= 0) ::close(stop_fd);
    if (monitor != nullptr) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::make_unique<UdevWatch>(context, monitor, stop_fd);
}

}  // namespace port
