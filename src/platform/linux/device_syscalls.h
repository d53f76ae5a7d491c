// The system calls the device backends (hidraw, V4L2) make, behind one small interface so that
// tests can check what reaches the kernel without a device. POSIX meanings: -1 and errno on
// failure.
#pragma once

#include <poll.h>
#include <sys/types.h>

namespace port {

class DeviceSyscalls {
 public:
  virtual ~DeviceSyscalls() = default;
  virtual int Open(const char* path, int flags) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual ssize_t Read(int fd, void* buffer, size_t length) = 0;
  virtual ssize_t Write(int fd, const void* buffer, size_t length) = 0;
  virtual int Poll(pollfd* fds, nfds_t count, int timeout_ms) = 0;
  virtual int Flock(int fd, int operation) = 0;
  virtual int Close(int fd) = 0;
};

// The kernel's.
DeviceSyscalls& RealDeviceSyscalls();

}  // namespace port
