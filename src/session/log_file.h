// `--log FILE`: the library's diagnostic lines, one per line, in a file or on standard error.
#pragma once

#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "devlib/ovvidhidcls.h"

namespace session {

class LogFile final : public devlib::LogSink {
 public:
  LogFile() = default;
  ~LogFile() override;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens path for writing ("-": the given error stream) and installs this as the library's
  // sink until it is destroyed. False and a message naming the file when it cannot be opened.
  bool Open(const std::string& path, std::ostream& standard_error, std::string* error);

  void Write(std::string_view line) override;

 private:
  std::mutex mutex_;
  std::ofstream file_;
  std::ostream* stream_ = nullptr;
  bool installed_ = false;
  devlib::LogSink* previous_ = nullptr;
};

}  // namespace session
