#include "platform/trace_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace port {

std::shared_ptr<TraceLog> TraceLog::Open(const std::string& path, std::ostream& standard_error,
                                         std::string* error) {
  if (path == "-") return std::make_shared<TraceLog>(standard_error);
  errno = 0;
  auto file =
      std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!*file) {
    *error = path + ": cannot open the trace file: " +
             (errno != 0 ? std::strerror(errno) : "unknown error");
    return nullptr;
  }
  auto log = std::make_shared<TraceLog>(*file);
  log->file_ = std::move(file);
  return log;
}

void TraceLog::WriteLine(std::string_view line) {
  const std::lock_guard lock(mutex_);
  std::string text(line);
  text += '\n';
  stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
  stream_->flush();
}

void AppendTraceBytes(std::string& out, std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const uint8_t byte : bytes) {
    out += ' ';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
}

void TraceDeviceNumbers::Restart() {
  const std::lock_guard lock(mutex_);
  numbered_.clear();
}

int TraceDeviceNumbers::IndexOf(std::string_view key, bool answered) {
  const std::lock_guard lock(mutex_);
  const auto it = std::find(numbered_.begin(), numbered_.end(), key);
  if (it != numbered_.end()) return static_cast<int>(it - numbered_.begin());
  const auto next = static_cast<int>(numbered_.size());
  if (answered) numbered_.emplace_back(key);
  return next;
}

}  // namespace port
