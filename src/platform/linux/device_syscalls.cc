#include "platform/linux/device_syscalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace port {
namespace {

// Calls again when a signal interrupted the call.
template <typename Call>
auto Retry(Call call) {
  auto result = call();
  while (result == -1 && errno == EINTR)
    result = call();
  return result;
}

class RealSyscalls final : public DeviceSyscalls {
 public:
  int Open(const char* path, int flags) override { return ::open(path, flags); }
  int Ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
  ssize_t Read(int fd, void* buffer, size_t length) override {
    return Retry([&] { return ::read(fd, buffer, length); });
  }
  ssize_t Write(int fd, const void* buffer, size_t length) override {
    return Retry([&] { return ::write(fd, buffer, length); });
  }
  int Poll(pollfd* fds, nfds_t count, int timeout_ms) override {
    return ::poll(fds, count, timeout_ms);
  }
  int Flock(int fd, int operation) override {
    return Retry([&] { return ::flock(fd, operation); });
  }
  int Close(int fd) override { return ::close(fd); }
};

}  // namespace

DeviceSyscalls& RealDeviceSyscalls() {
  static RealSyscalls syscalls;
  return syscalls;
}

}  // namespace port
