#include "session/log_file.h"

#include <cerrno>
#include <cstring>

namespace session {

bool LogFile::Open(const std::string& path, std::ostream& standard_error, std::string* error) {
  if (path == "-") {
    stream_ = &standard_error;
  } else {
    errno = 0;
    file_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file_) {
      *error = path + ": cannot open the log file: " +
               (errno != 0 ? std::strerror(errno) : "unknown error");
      return false;
    }
    stream_ = &file_;
  }
  previous_ = devlib::InstallLogSink(this);
  installed_ = true;
  return true;
}

LogFile::~LogFile() {
  if (installed_) devlib::InstallLogSink(previous_);
}

void LogFile::Write(std::string_view line) {
  const std::lock_guard lock(mutex_);
  *stream_ << line;
  if (line.empty() || line.back() != '\n') *stream_ << '\n';
  stream_->flush();  // a crash or a hung device should not lose the lines before it
}

}  // namespace session
