#include "e2e/pelirow_process.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace e2e {

std::string PelirowPath() {
#ifdef _WIN32
  constexpr const char* kName = "/pelirow.exe";
#else
  constexpr const char* kName = "/pelirow";
#endif
  const char* dir = std::getenv("PELIROW_BIN_DIR");
  return dir != nullptr && dir[0] != '\0' ? std::string(dir) + kName : std::string();
}

namespace {

#ifdef _WIN32
// A Windows program's text streams end each line with "\r\n"; the tests compare the text. A
// line end without its "\r" would mean output that bypassed the text stream, and fails.
std::string TextOf(const std::string& stream, const char* name) {
  std::string text;
  for (size_t i = 0; i < stream.size(); ++i) {
    if (stream[i] == '\r' && i + 1 < stream.size() && stream[i + 1] == '\n') continue;
    if (stream[i] == '\n' && (i == 0 || stream[i - 1] != '\r')) {
      ADD_FAILURE() << name << " has a line end without \\r: " << stream;
    }
    text += stream[i];
  }
  return text;
}
#endif

}  // namespace

ProcessResult RunPelirow(const std::vector<std::string>& args, int timeout_ms) {
  const std::string binary = PelirowPath();
  if (binary.empty()) return {};
#ifdef _WIN32
  ProcessResult result = testing_support::RunChild(binary, args, timeout_ms);
  result.out = TextOf(result.out, "standard output");
  result.err = TextOf(result.err, "standard error");
  return result;
#else
  return testing_support::RunChild(binary, args, timeout_ms);
#endif
}

}  // namespace e2e
