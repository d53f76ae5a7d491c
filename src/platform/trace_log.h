// Where the wire trace goes (`--trace FILE`): a file, or standard error. Each line is written
// whole and flushed at once, so lines of different threads never mix and a crash or a hung
// device loses none of the lines before it.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace port {

class TraceLog {
 public:
  // Writes to stream, which must outlive the log.
  explicit TraceLog(std::ostream& stream) : stream_(&stream) {}

  // path "-" is standard_error; otherwise the file is created or emptied. Null with *error
  // naming the file when it cannot be opened.
  static std::shared_ptr<TraceLog> Open(const std::string& path, std::ostream& standard_error,
                                        std::string* error);

  // One line; the newline is added here.
  void WriteLine(std::string_view line);

 private:
  std::mutex mutex_;
  std::unique_ptr<std::ofstream> file_;  // when the log owns its stream
  std::ostream* stream_;
};

// Each byte as a space and two lowercase hex digits, as every trace line writes bytes.
void AppendTraceBytes(std::string& out, std::span<const uint8_t> bytes);

// The device numbers of a trace: devices in the order they first answered since the last
// enumeration, by the backend's name for them.
class TraceDeviceNumbers {
 public:
  void Restart();
  // The device's number; one that has not answered yet is given the next number but keeps no
  // place until it answers.
  int IndexOf(std::string_view key, bool answered = true);

 private:
  std::mutex mutex_;
  std::vector<std::string> numbered_;
};

}  // namespace port
