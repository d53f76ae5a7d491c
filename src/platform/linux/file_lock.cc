#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace port {
namespace {

// flock belongs to the open file: a second open of the same file, in this process or another,
// is refused until this one is closed.
class FlockLock final : public FileLock {
 public:
  explicit FlockLock(int fd) : fd_(fd) {}
  FlockLock(const FlockLock&) = delete;
  FlockLock& operator=(const FlockLock&) = delete;
  ~FlockLock() override { close(fd_); }

 private:
  const int fd_;
};

}  // namespace

std::unique_ptr<FileLock> TryLockFile(const std::filesystem::path& file, std::string* error) {
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *error = errno == EWOULDBLOCK ? "in use by another program" : std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return std::make_unique<FlockLock>(fd);
}

}  // namespace port
