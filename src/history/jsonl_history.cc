// The history as JSON Lines: one object per record, appended with a single write under the
// file's lock, so that several programs may append at once and a reader never sees half a
// record. A line that cannot be read (a power cut mid-write, an edit by hand) is skipped and
// reported; the ones around it stay readable.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "history/history_store.h"

namespace history {
namespace {

namespace fs = std::filesystem;

constexpr auto kRetry = std::chrono::milliseconds(5);

#ifdef _WIN32

std::string SystemMessage(DWORD code) {
  return std::system_category().message(static_cast<int>(code));
}

// The lock is a byte far past any data: Windows' locks keep other handles out of the range
// they cover, and the records must stay readable to a reader waiting for it.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

class LockedFile {
 public:
  LockedFile() = default;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (locked_) UnlockFileEx(handle_, 0, 1, 0, &at);
    CloseHandle(handle_);
  }

  // False with *error; a missing file to read is no error (Missing()).
  bool Open(const fs::path& path, bool append, int wait_ms, std::string* error) {
    handle_ = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA | GENERIC_READ : GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          append ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      missing_ = !append && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND);
      if (!missing_) *error = path.string() + ": " + SystemMessage(code);
      return missing_;
    }
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (append ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      OVERLAPPED at{};
      at.OffsetHigh = kLockOffsetHigh;
      if (LockFileEx(handle_, flags, 0, 1, 0, &at)) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        *error = path.string() + ": held by another program";
        return false;
      }
      std::this_thread::sleep_for(kRetry);
    }
    locked_ = true;
    return true;
  }
  bool Missing() const { return missing_; }

  // The last byte, or '\n' for an empty file.
  bool LastByte(char* byte, std::string* error) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) return Failed(error);
    *byte = '\n';
    if (size.QuadPart == 0) return true;
    OVERLAPPED at{};
    const uint64_t last = static_cast<uint64_t>(size.QuadPart) - 1;
    at.Offset = static_cast<DWORD>(last);
    at.OffsetHigh = static_cast<DWORD>(last >> 32);
    DWORD read = 0;
    return ReadFile(handle_, byte, 1, &read, &at) && read == 1 ? true : Failed(error);
  }
  bool Write(const std::string& text, std::string* error) {
    DWORD written = 0;
    if (!WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size())
      return Failed(error);
    return true;
  }
  bool ReadAll(std::string* text, std::string* error) {
    char buffer[65536];
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(handle_, buffer, sizeof buffer, &read, nullptr)) return Failed(error);
      if (read == 0) return true;
      text->append(buffer, read);
    }
  }

 private:
  bool Failed(std::string* error) {
    *error = SystemMessage(GetLastError());
    return false;
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool locked_ = false;
  bool missing_ = false;
};

#else

class LockedFile {
 public:
  LockedFile() = default;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile() {
    if (fd_ >= 0) close(fd_);  // the lock goes with the descriptor
  }

  bool Open(const fs::path& path, bool append, int wait_ms, std::string* error) {
    fd_ = append ? open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644)
                 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      missing_ = !append && errno == ENOENT;
      if (!missing_) *error = path.string() + ": " + std::strerror(errno);
      return missing_;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (flock(fd_, (append ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
        *error = path.string() + ": held by another program";
        return false;
      }
      std::this_thread::sleep_for(kRetry);
    }
    return true;
  }
  bool Missing() const { return missing_; }

  bool LastByte(char* byte, std::string* error) {
    struct stat status {};
    if (fstat(fd_, &status) != 0) return Failed(error);
    *byte = '\n';
    if (status.st_size == 0) return true;
    return pread(fd_, byte, 1, status.st_size - 1) == 1 ? true : Failed(error);
  }
  bool Write(const std::string& text, std::string* error) {
    return write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size())
               ? true
               : Failed(error);
  }
  bool ReadAll(std::string* text, std::string* error) {
    char buffer[65536];
    ssize_t read_now = 0;
    while ((read_now = read(fd_, buffer, sizeof buffer)) > 0)
      text->append(buffer, static_cast<size_t>(read_now));
    return read_now == 0 ? true : Failed(error);
  }

 private:
  static bool Failed(std::string* error) {
    *error = std::strerror(errno);
    return false;
  }

  int fd_ = -1;
  bool missing_ = false;
};

#endif

void PutString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string Line(const JobRecord& r) {
  std::string line = "{";
  const auto key = [&](const char* name) {
    if (line.size() > 1) line += ',';
    line += '"';
    line += name;
    line += "\":";
  };
  const auto text = [&](const char* name, const std::string& value) {
    key(name);
    PutString(line, value);
  };
  const auto number = [&](const char* name, int64_t value) {
    key(name);
    line += std::to_string(value);
  };
  const auto optional = [&](const char* name, const auto& value) {
    key(name);
    line += value ? std::to_string(*value) : "null";
  };
  text("time", r.time);
  text("station", r.station);
  text("version", r.version);
  number("device", r.device);
  text("path", r.path);
  text("serial", r.serial);
  text("kind", r.kind);
  number("variant", r.variant);
  number("vid", r.vid);
  number("pid", r.pid);
  number("gen", r.gen);
  text("memory", r.memory);
  text("job", r.job);
  text("options", r.options);
  text("file", r.file);
  optional("file_size", r.fileSize);
  optional("file_crc", r.fileCrc);
  text("verdict", r.verdict);
  text("status", r.status);
  number("duration_ms", r.durationMs);
  text("uid", r.uid);
  return line + "}\n";
}

// A value of a record's line: text, a whole number, or null.
using Value = std::variant<std::monostate, std::string, int64_t>;

class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  // The line's members; nullopt when it is not one flat JSON object of such values.
  std::optional<std::map<std::string, Value>> Object() {
    std::map<std::string, Value> members;
    if (!Take('{')) return std::nullopt;
    if (Take('}')) return End() ? std::optional(members) : std::nullopt;
    do {
      std::string name;
      Value value;
      if (!String(&name) || !Take(':') || !Member(&value)) return std::nullopt;
      members[name] = std::move(value);
    } while (Take(','));
    if (!Take('}') || !End()) return std::nullopt;
    return members;
  }

 private:
  void Space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r'))
      ++at_;
  }
  bool Take(char c) {
    Space();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool End() {
    Space();
    return at_ == text_.size();
  }
  bool Member(Value* value) {
    Space();
    if (text_.substr(at_, 4) == "null") {
      at_ += 4;
      *value = std::monostate{};
      return true;
    }
    if (at_ < text_.size() && text_[at_] == '"') {
      std::string text;
      if (!String(&text)) return false;
      *value = std::move(text);
      return true;
    }
    const size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
      ++at_;
    const std::string digits(text_.substr(start, at_ - start));
    if (digits.empty() || digits == "-" || digits.size() > 19) return false;
    *value = static_cast<int64_t>(std::stoll(digits));
    return true;
  }
  // Escapes as Line writes them, and \n, \t and friends as another writer might.
  bool String(std::string* out) {
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          *out += e;
          break;
        case 'n':
          *out += '\n';
          break;
        case 't':
          *out += '\t';
          break;
        case 'r':
          *out += '\r';
          break;
        case 'b':
          *out += '\b';
          break;
        case 'f':
          *out += '\f';
          break;
        case 'u': {
          if (at_ + 4 > text_.size()) return false;
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            code <<= 4;
            if (h >= '0' && h <= '9') {
              code |= static_cast<unsigned>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
              code |= static_cast<unsigned>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
              code |= static_cast<unsigned>(h - 'A' + 10);
            } else {
              return false;
            }
          }
          // Line escapes control characters only; others come as UTF-8.
          if (code >= 0x80) return false;
          *out += static_cast<char>(code);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  std::string_view text_;
  size_t at_ = 0;
};

// The record of a line; nullopt when a member is missing or of the wrong type.
std::optional<JobRecord> Parse(std::string_view line) {
  const auto members = LineReader(line).Object();
  if (!members) return std::nullopt;
  bool good = true;
  const auto text = [&](const char* name, std::string* out) {
    const auto found = members->find(name);
    if (found == members->end() || !std::holds_alternative<std::string>(found->second)) {
      good = false;
    } else {
      *out = std::get<std::string>(found->second);
    }
  };
  const auto number = [&](const char* name, int64_t low, int64_t high) -> std::optional<int64_t> {
    const auto found = members->find(name);
    if (found == members->end() || std::holds_alternative<std::monostate>(found->second))
      return std::nullopt;
    const int64_t* value = std::get_if<int64_t>(&found->second);
    if (value == nullptr || *value < low || *value > high) {
      good = false;
      return std::nullopt;
    }
    return *value;
  };
  const auto required = [&](const char* name, int64_t low, int64_t high) {
    const std::optional<int64_t> value = number(name, low, high);
    if (!value) good = false;
    return value.value_or(0);
  };
  constexpr int64_t kInt = 0x7FFFFFFF;
  JobRecord r;
  text("time", &r.time);
  text("station", &r.station);
  text("version", &r.version);
  r.device = static_cast<int>(required("device", -kInt, kInt));
  text("path", &r.path);
  text("serial", &r.serial);
  text("kind", &r.kind);
  r.variant = static_cast<int>(required("variant", -kInt, kInt));
  r.vid = static_cast<uint16_t>(required("vid", 0, 0xFFFF));
  r.pid = static_cast<uint16_t>(required("pid", 0, 0xFFFF));
  r.gen = static_cast<int>(required("gen", -kInt, kInt));
  text("memory", &r.memory);
  text("job", &r.job);
  text("options", &r.options);
  text("file", &r.file);
  if (const auto size = number("file_size", 0, INT64_MAX))
    r.fileSize = static_cast<uint64_t>(*size);
  if (const auto crc = number("file_crc", 0, 0xFFFFFFFF)) r.fileCrc = static_cast<uint32_t>(*crc);
  text("verdict", &r.verdict);
  text("status", &r.status);
  r.durationMs = required("duration_ms", INT64_MIN, INT64_MAX);
  text("uid", &r.uid);
  if (!good) return std::nullopt;
  return r;
}

bool Matches(const JobRecord& r, const HistoryQuery& q) {
  return (!q.since || r.time >= *q.since) && (!q.verdict || r.verdict == *q.verdict) &&
         (!q.vid || r.vid == *q.vid) && (!q.pid || r.pid == *q.pid);
}

class JsonLinesHistory final : public HistoryStore {
 public:
  JsonLinesHistory(fs::path path, int wait_ms) : path_(std::move(path)), waitMs_(wait_ms) {}

  bool Append(const JobRecord& record, std::string* error) override {
    JobRecord kept = record;
    if (kept.uid.empty()) kept.uid = NewRecordId();
    std::string line = Line(kept);
    LockedFile file;
    char last = '\n';
    if (!file.Open(path_, true, waitMs_, error)) return false;
    if (!file.LastByte(&last, error) ||
        // A line cut short by a crash must not swallow this one.
        !file.Write(last == '\n' ? line : '\n' + line, error)) {
      *error = path_.string() + ": " + *error;
      return false;
    }
    return true;
  }

  std::optional<std::vector<JobRecord>> List(const HistoryQuery& query,
                                             std::string* error) override {
    skipped_.clear();
    LockedFile file;
    std::string text;
    if (!file.Open(path_, false, waitMs_, error)) return std::nullopt;
    if (!file.Missing() && !file.ReadAll(&text, error)) {
      *error = path_.string() + ": " + *error;
      return std::nullopt;
    }
    std::vector<JobRecord> records;
    size_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string_view line(text.data() + start, end - start);
      ++number;
      start = end + 1;
      if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
      if (std::optional<JobRecord> record = Parse(line)) {
        if (Matches(*record, query)) records.push_back(std::move(*record));
      } else {
        skipped_.push_back(path_.string() + ": line " + std::to_string(number) +
                           " is no record and is skipped");
      }
    }
    std::reverse(records.begin(), records.end());
    if (records.size() > query.limit) records.resize(query.limit);
    return records;
  }

  std::vector<std::string> Skipped() const override { return skipped_; }

 private:
  fs::path path_;
  int waitMs_;
  std::vector<std::string> skipped_;
};

}  // namespace

std::unique_ptr<HistoryStore> OpenJsonLinesHistory(const fs::path& path, std::string* error,
                                                   int wait_ms) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  if (ec) {
    *error = path.parent_path().string() + ": " + ec.message();
    return nullptr;
  }
  if (fs::is_directory(path, ec)) {
    *error = path.string() + ": is a folder";
    return nullptr;
  }
  return std::make_unique<JsonLinesHistory>(path, wait_ms);
}

}  // namespace history
