/*
 * Opens a file under a flock lock and hands it out as an object that reads or appends. The lock,
 * shared for reading and exclusive for appending, is held before the caller gets the object and
 * until its destruction, so looking at the last byte and then writing is one step to others. It is
 * advisory: only programs that also call flock are kept out.
 */
#include "history/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace history {
namespace {

constexpr auto kRetry = std::chrono::milliseconds(5);

bool Failed(std::string* error) {
  *error = std::strerror(errno);
  return false;
}

class FlockedFile final : public LockedFile {
 public:
  explicit FlockedFile(int fd) : fd_(fd) {}
  FlockedFile(const FlockedFile&) = delete;
  FlockedFile& operator=(const FlockedFile&) = delete;
  ~FlockedFile() override { close(fd_); }  // the lock goes with the descriptor

  // An empty file answers with a line break, as if its last line were complete. pread leaves the
  // file offset alone, so ReadAll is not disturbed.
  bool LastByte(char* byte, std::string* error) override {
    struct stat status {};
    if (fstat(fd_, &status) != 0) return Failed(error);
    *byte = '\n';
    if (status.st_size == 0) return true;
    return pread(fd_, byte, 1, status.st_size - 1) == 1 ? true : Failed(error);
  }
  bool Write(const std::string& text, std::string* error) override {
    return write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size())
               ? true
               : Failed(error);
  }
  bool ReadAll(std::string* text, std::string* error) override {
    char buffer[65536];
    ssize_t read_now = 0;
    while ((read_now = read(fd_, buffer, sizeof buffer)) > 0)
      text->append(buffer, static_cast<size_t>(read_now));
    return read_now == 0 ? true : Failed(error);
  }

 private:
  const int fd_;
};

}  // namespace

std::unique_ptr<LockedFile> LockedFile::Open(const std::filesystem::path& path, Mode mode,
                                             int wait_ms, std::string* error) {
  const bool append = mode == Mode::kAppend;
  const int fd = append ? open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644)
                        : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // When reading, a missing file gives null with *error untouched, which lets the caller tell it
    // from a failure.
    if (append || errno != ENOENT) *error = path.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  // Owns the descriptor before the lock is tried, so giving up below also closes it.
  auto file = std::make_unique<FlockedFile>(fd);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  // flock has no timeout of its own, hence the polling. The deadline is checked after a failed
  // try, so a wait of 0 still tries once.
  while (flock(fd, (append ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      *error = path.string() + ": held by another program";
      return nullptr;
    }
    std::this_thread::sleep_for(kRetry);
  }
  return file;
}

}  // namespace history
