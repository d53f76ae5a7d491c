// The history as JSON Lines: one object per record, appended with a single write under the
// file's lock, so that several programs may append at once and a reader never sees half a
// record. A line that cannot be read (a power cut mid-write, an edit by hand) is skipped and
// reported; the ones around it stay readable.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "history/history_store.h"
#include "history/locked_file.h"

namespace history {
namespace {

namespace fs = std::filesystem;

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

// The names written here are the ones Parse looks up, so a change to one needs the same change
// there, and lines already stored keep the old name.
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
    // An absent value is written as null, which Parse reads back as absent; 0 stays a value of its
    // own.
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

// A single-pass reader over one line: at_ only moves forward, and a failed step ends the parse. It
// keeps a view, so the text must outlive it; one reader serves one Object call.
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
      // After a comma another member must follow, so {"a":1,} fails here.
      if (!String(&name) || !Take(':') || !Member(&value)) return std::nullopt;
      members[name] = std::move(value);
    } while (Take(','));
    // Anything after the closing brace, as when two records share a line, makes the line
    // unreadable.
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
    // Takes an optional minus and digits only. Of 1.5 it reads 1, and the point then fails in
    // Object, which expects a comma or a brace.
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
    // Leaves at_ behind the closing quote. Text that ends before that quote, as in a line cut
    // short, returns false; out may then hold a part.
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
          // Builds the code one hex digit at a time: 001f gives 0, 0, 1, then 1 << 4 | 15 = 31.
          // Codes from 0x80 up would need encoding as several UTF-8 bytes and are refused.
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
  // The lookups may clear good but none returns early; the record is judged once, at the end.
  // Members with unknown names are ignored.
  bool good = true;
  const auto text = [&](const char* name, std::string* out) {
    const auto found = members->find(name);
    if (found == members->end() || !std::holds_alternative<std::string>(found->second)) {
      good = false;
    } else {
      *out = std::get<std::string>(found->second);
    }
  };
  // Missing and null both give nullopt and leave good alone; a string or a number out of range
  // also clears it.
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
  // Turns absence into a failure too; the 0 it then returns goes no further, as Parse drops the
  // record.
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

// Times compare as text, which works because their fields run from year to millisecond at fixed
// width. A since of 2026-12-16 takes 2026-12-16T07:20:00.123Z, because a prefix sorts before the
// longer text.
bool Matches(const JobRecord& r, const HistoryQuery& q) {
  return (!q.since || r.time >= *q.since) && (!q.verdict || r.verdict == *q.verdict) &&
         (!q.vid || r.vid == *q.vid) && (!q.pid || r.pid == *q.pid);
}

// Opens the file anew for each call and keeps no handle between them; only the skipped messages of
// the last List stay.
class JsonLinesHistory final : public HistoryStore {
 public:
  JsonLinesHistory(fs::path path, int wait_ms) : path_(std::move(path)), waitMs_(wait_ms) {}

  bool Append(const JobRecord& record, std::string* error) override {
    JobRecord kept = record;
    // Filled in on a copy, so the caller does not learn the new id; appending the same record
    // again without a uid stores it under another.
    if (kept.uid.empty()) kept.uid = NewRecordId();
    std::string line = Line(kept);
    const auto file = LockedFile::Open(path_, LockedFile::Mode::kAppend, waitMs_, error);
    if (!file) return false;
    // Preset to a newline so that, if LastByte leaves it alone, no extra newline goes in front.
    char last = '\n';
    if (!file->LastByte(&last, error) ||
        // A line cut short by a crash must not swallow this one.
        !file->Write(last == '\n' ? line : '\n' + line, error)) {
      *error = path_.string() + ": " + *error;
      return false;
    }
    return true;
  }

  std::optional<std::vector<JobRecord>> List(const HistoryQuery& query,
                                             std::string* error) override {
    skipped_.clear();
    std::string text;
    // Cleared because the next test relies on it: no file and no error text means there is nothing
    // to read, and the list is empty rather than failed.
    error->clear();
    const auto file = LockedFile::Open(path_, LockedFile::Mode::kRead, waitMs_, error);
    if (!file && !error->empty()) return std::nullopt;
    if (file && !file->ReadAll(&text, error)) {
      *error = path_.string() + ": " + *error;
      return std::nullopt;
    }
    std::vector<JobRecord> records;
    size_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // A last line without a newline is still tried; if it was cut inside the record, it fails in
      // Parse and is reported.
      if (end == std::string::npos) end = text.size();
      const std::string_view line(text.data() + start, end - start);
      // Counted before blank lines are passed over, so the number in a message is the line's true
      // place in the file.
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
    // The file holds records in the order they were appended; the limit comes after turning that
    // round, so it drops the ones appended first.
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

// Creates the folder but does not open the file, so trouble with the file itself shows at the
// first Append or List.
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
