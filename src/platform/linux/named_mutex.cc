// Named mutex: a process-local recursive timed lock per name, plus flock on a lock file so that
// other processes are excluded too. The kernel drops the flock of a process that dies, which is
// how an abandoned mutex passes on.
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace port {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr uint32_t kInfinite = 0xFFFFFFFF;
// Longest encoded name kept whole; longer ones are cut and given a hash (NAME_MAX is 255).
constexpr size_t kMaxEncodedName = 200;

// Counts forks, so that a wait notices it runs in a child without a getpid() call each time
// (most of a register read's cost on the host). Without the handler it asks getpid().
std::atomic<uint32_t> g_forks{0};

void CountFork() {
  g_forks.fetch_add(1, std::memory_order_relaxed);
}

// The process as a fork generation, or its pid when the handler could not be installed.
uint64_t ProcessGeneration() {
  static const bool counted = pthread_atfork(nullptr, nullptr, &CountFork) == 0;
  if (!counted) return uint64_t{1} << 32 | static_cast<uint32_t>(getpid());
  return g_forks.load(std::memory_order_relaxed);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// What every handle of one name in this process shares.
class SharedState : public std::enable_shared_from_this<SharedState> {
 public:
  // lock_fd -1: an unnamed mutex, private to this process.
  explicit SharedState(int lock_fd) : lock_fd_(lock_fd), named_(lock_fd >= 0) {}

  bool Wait(uint32_t timeout_ms);
  void Release();
  // Gives up every level held by the calling thread (it is ending).
  void Abandon();

 private:
  void AdoptAfterFork();
  bool LockFile(std::optional<SteadyClock::time_point> deadline);
  void UnlockFile();

  FileDescriptor lock_fd_;
  const bool named_;
  uint64_t generation_ = ProcessGeneration();
  std::mutex mutex_;
  std::condition_variable released_;
  std::optional<std::thread::id> owner_;
  uint32_t depth_ = 0;
};

// Mutexes the current thread owns, so that its end frees them like Windows frees an abandoned
// mutex, instead of locking every other thread out for good.
class OwnedByThread {
 public:
  ~OwnedByThread() {
    for (const std::weak_ptr<SharedState>& weak : owned_) {
      if (std::shared_ptr<SharedState> state = weak.lock()) state->Abandon();
    }
  }
  void Add(const std::shared_ptr<SharedState>& state) { owned_.push_back(state); }
  void Remove(const SharedState* state) {
    std::erase_if(owned_, [state](const std::weak_ptr<SharedState>& weak) {
      std::shared_ptr<SharedState> locked = weak.lock();
      return !locked || locked.get() == state;
    });
  }

 private:
  std::vector<std::weak_ptr<SharedState>> owned_;
};

thread_local OwnedByThread t_owned;

class LinuxNamedMutex final : public NamedMutex {
 public:
  LinuxNamedMutex(std::shared_ptr<SharedState> state, bool existed)
      : state_(std::move(state)), existed_(existed) {}

  bool Wait(uint32_t timeout_ms) override { return state_->Wait(timeout_ms); }
  void Release() override { state_->Release(); }
  bool AlreadyExisted() const override { return existed_; }

 private:
  std::shared_ptr<SharedState> state_;
  const bool existed_;
};

bool SharedState::Wait(uint32_t timeout_ms) {
  std::optional<SteadyClock::time_point> deadline;
  if (timeout_ms != kInfinite) {
    deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  }
  const std::thread::id self = std::this_thread::get_id();

  std::unique_lock lock(mutex_);
  AdoptAfterFork();
  if (owner_ == self) {
    if (depth_ == UINT32_MAX) return false;
    ++depth_;
    return true;
  }
  const auto free = [this] { return !owner_.has_value(); };
  if (deadline) {
    if (!released_.wait_until(lock, *deadline, free)) return false;
  } else {
    released_.wait(lock, free);
  }
  // Claim the process-local side first: the flock belongs to the shared descriptor, so two
  // threads of this process must never both try it.
  owner_ = self;
  depth_ = 0;
  lock.unlock();

  const bool got_file = LockFile(deadline);

  lock.lock();
  if (!got_file) {
    owner_.reset();
    lock.unlock();
    released_.notify_one();
    return false;
  }
  depth_ = 1;
  lock.unlock();
  t_owned.Add(shared_from_this());
  return true;
}

void SharedState::Release() {
  std::unique_lock lock(mutex_);
  AdoptAfterFork();
  if (owner_ != std::this_thread::get_id() || depth_ == 0) return;
  if (--depth_ > 0) return;
  UnlockFile();
  owner_.reset();
  lock.unlock();
  t_owned.Remove(this);
  released_.notify_one();
}

void SharedState::Abandon() {
  std::unique_lock lock(mutex_);
  AdoptAfterFork();
  if (owner_ != std::this_thread::get_id() || depth_ == 0) return;
  depth_ = 0;
  UnlockFile();
  owner_.reset();
  lock.unlock();
  released_.notify_one();
}

// A forked child shares the parent's open file description, and with it the parent's flock, and
// has copied the parent's ownership: it must own nothing and lock through a description of its
// own. Called with mutex_ held.
void SharedState::AdoptAfterFork() {
  const uint64_t generation = ProcessGeneration();
  if (generation == generation_) return;
  generation_ = generation;
  owner_.reset();
  depth_ = 0;
  if (!named_ || lock_fd_.get() < 0) return;
  const std::string self = "/proc/self/fd/" + std::to_string(lock_fd_.get());
  // Closing the inherited descriptor leaves the parent's lock alone: it still holds its own.
  lock_fd_.Reset(open(self.c_str(), O_RDWR | O_CLOEXEC));
}

bool SharedState::LockFile(std::optional<SteadyClock::time_point> deadline) {
  if (!named_) return true;
  if (lock_fd_.get() < 0) return false;
  // flock has no timed form: poll, backing off from 1 ms to 10 ms.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (flock(lock_fd_.get(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    const SteadyClock::time_point now = SteadyClock::now();
    if (deadline && now >= *deadline) return false;
    auto sleep = pause;
    if (deadline) {
      sleep =
          std::min(sleep, std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now) +
                              std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(sleep);
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
}

void SharedState::UnlockFile() {
  if (lock_fd_.get() >= 0) flock(lock_fd_.get(), LOCK_UN);
}

// The lock file's name: an injective encoding of the mutex name into safe characters.
std::string LockFileName(std::string_view name) {
  std::string encoded;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool safe = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '.';
    if (safe) {
      encoded += c;
    } else if (byte == ' ') {
      encoded += '_';
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", byte);
      encoded += hex;
    }
  }
  if (encoded.size() > kMaxEncodedName) {
    uint64_t hash = 0xcbf29ce484222325;  // FNV-1a
    for (const char c : name) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    }
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
    encoded.resize(kMaxEncodedName);
    encoded += suffix;
  }
  return encoded + ".lock";
}

// Opens the directory that holds the lock files: $XDG_RUNTIME_DIR, else a private directory of
// this user under /tmp, which must be a real directory that is ours and closed to others.
int OpenRuntimeDirectory() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') {
    return open(xdg, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  const uid_t uid = geteuid();
  const std::string path = "/tmp/pelirow-" + std::to_string(uid);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Opens or creates the lock file; -1 on failure. existed tells whether it was there already.
int OpenLockFile(std::string_view name, bool& existed) {
  const FileDescriptor dir(OpenRuntimeDirectory());
  if (dir.get() < 0) return -1;
  const std::string file = LockFileName(name);
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd =
        openat(dir.get(), file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      existed = false;
      return fd;
    }
    if (errno != EEXIST) return -1;
    fd = openat(dir.get(), file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      existed = true;
      return fd;
    }
    if (errno != ENOENT) return -1;  // removed in between: try again
  }
  return -1;
}

// One shared state per name in this process, as every Windows handle to one name is one object.
// Reached through a function so that static initialisers elsewhere may already create mutexes.
std::mutex g_registry_mutex;
std::map<std::string, std::weak_ptr<SharedState>, std::less<>>& Registry() {
  static std::map<std::string, std::weak_ptr<SharedState>, std::less<>> registry;
  return registry;
}

}  // namespace

std::unique_ptr<NamedMutex> CreateNamedMutex(std::string_view name) {
  if (name.empty()) {
    // Windows makes an unnamed mutex of an empty name: private to its handle.
    return std::make_unique<LinuxNamedMutex>(std::make_shared<SharedState>(-1), false);
  }
  std::lock_guard lock(g_registry_mutex);
  auto& registry = Registry();
  std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
  if (auto it = registry.find(name); it != registry.end()) {
    if (std::shared_ptr<SharedState> state = it->second.lock()) {
      return std::make_unique<LinuxNamedMutex>(std::move(state), true);
    }
  }
  bool existed = false;
  const int fd = OpenLockFile(name, existed);
  if (fd < 0) return nullptr;
  auto state = std::make_shared<SharedState>(fd);
  registry.insert_or_assign(std::string(name), state);
  return std::make_unique<LinuxNamedMutex>(std::move(state), existed);
}

}  // namespace port
