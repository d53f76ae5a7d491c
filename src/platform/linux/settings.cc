// Settings as files: each key is a folder under $XDG_CONFIG_HOME/pelirow, its values one small
// file in it. Every write replaces the whole file by rename, so a crash leaves the old or the
// new file, never a mix.
#include "platform/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/settings_file.h"

namespace port {
namespace {

using settings_file::Contents;
using settings_file::Value;

constexpr char kValuesFile[] = ".values";
constexpr char kTempFile[] = ".values.tmp";
constexpr char kBadFile[] = ".values.bad";
// A key file is small; anything larger is not ours and is not read.
constexpr off_t kMaxFileSize = 1 << 20;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Close(); }
  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded (it can report a failed write).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fd_;
};

std::string ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config";
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::string(found->pw_dir) + "/.config";
  }
  return {};
}

// A key component as a folder name; '%' and a leading '.' are escaped so that no component
// can meet the value files, which start with '.'.
std::string FolderName(const std::string& component) {
  std::string name;
  for (size_t i = 0; i < component.size(); ++i) {
    if (component[i] == '%') {
      name += "%25";
    } else if (component[i] == '.' && i == 0) {
      name += "%2E";
    } else {
      name += component[i];
    }
  }
  return name;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates every missing folder of an absolute path; true when the path is a folder at the end.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    // An existing folder may answer EEXIST, or EROFS / EACCES when its parent is not ours.
    if (mkdir(prefix.c_str(), 0700) != 0 && !IsFolder(prefix)) return false;
    if (slash == std::string::npos) return IsFolder(path);
  }
}

bool ReadAll(int fd, std::string& out) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) return false;
  out.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<size_t>(n));
    if (out.size() > static_cast<size_t>(kMaxFileSize)) return false;
  }
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

struct Loaded {
  bool exists = false;
  Contents contents;
};

// Reads the key's values; a file that cannot be read counts as malformed, a missing one as empty.
Loaded Load(int dir_fd) {
  Loaded loaded;
  const FileDescriptor fd(openat(dir_fd, kValuesFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    loaded.exists = errno != ENOENT;
    loaded.contents.malformed = loaded.exists;
    return loaded;
  }
  loaded.exists = true;
  std::string text;
  if (!ReadAll(fd.get(), text)) {
    loaded.contents.malformed = true;
    return loaded;
  }
  loaded.contents = settings_file::Parse(text);
  return loaded;
}

class LinuxSettingsKey final : public SettingsKey {
 public:
  explicit LinuxSettingsKey(std::string folder) : folder_(std::move(folder)) {}

  std::optional<std::string> ReadString(std::string_view name) override {
    std::optional<Value> value = Read(name);
    if (!value || !std::holds_alternative<std::string>(*value)) return std::nullopt;
    return std::get<std::string>(std::move(*value));
  }
  std::optional<uint32_t> ReadDword(std::string_view name) override {
    std::optional<Value> value = Read(name);
    if (!value || !std::holds_alternative<uint32_t>(*value)) return std::nullopt;
    return std::get<uint32_t>(*value);
  }
  bool WriteString(std::string_view name, std::string_view value) override {
    return Write(name, Value(std::string(value)));
  }
  bool WriteDword(std::string_view name, uint32_t value) override {
    return Write(name, Value(value));
  }

 private:
  int OpenFolder() const { return open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

  std::optional<Value> Read(std::string_view name) const {
    const FileDescriptor dir(OpenFolder());
    if (dir.get() < 0) return std::nullopt;
    Loaded loaded = Load(dir.get());
    const auto it = loaded.contents.values.find(name);
    if (it == loaded.contents.values.end()) return std::nullopt;
    return std::move(it->second);
  }

  bool Write(std::string_view name, Value value) const {
    const FileDescriptor dir(OpenFolder());
    if (dir.get() < 0) return false;
    // Writers of one key take turns, across threads and processes, so no update is lost.
    while (flock(dir.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return false;
    }
    Loaded loaded = Load(dir.get());
    if (loaded.exists && loaded.contents.malformed) {
      // What could not be read is about to be dropped: keep the file for whoever looks.
      unlinkat(dir.get(), kBadFile, 0);
      linkat(dir.get(), kValuesFile, dir.get(), kBadFile, 0);
    }
    loaded.contents.values.insert_or_assign(std::string(name), std::move(value));
    const std::string text = settings_file::Serialize(loaded.contents.values);

    FileDescriptor temp(
        openat(dir.get(), kTempFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (temp.get() < 0) return false;
    const bool written = WriteAll(temp.get(), text) && fsync(temp.get()) == 0;
    if (!temp.Close() || !written || renameat(dir.get(), kTempFile, dir.get(), kValuesFile) != 0) {
      unlinkat(dir.get(), kTempFile, 0);
      return false;
    }
    // The rename itself is durable only once the folder is synced.
    return fsync(dir.get()) == 0;
  }

  const std::string folder_;
};

class LinuxSettings final : public Settings {
 public:
  std::unique_ptr<SettingsKey> OpenKey(std::string_view path) override {
    const std::optional<std::vector<std::string>> components = SplitKeyPath(path);
    if (!components) return nullptr;
    std::string folder = ConfigHome();
    if (folder.empty()) return nullptr;
    folder += "/pelirow";
    for (const std::string& component : *components) {
      folder += '/';
      folder += FolderName(component);
    }
    if (!MakeFolders(folder)) return nullptr;
    return std::make_unique<LinuxSettingsKey>(std::move(folder));
  }
};

}  // namespace

Settings& SystemSettings() {
  static LinuxSettings settings;
  return settings;
}

}  // namespace port
