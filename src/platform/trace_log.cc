#include "platform/trace_log.h"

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

}  // namespace port
