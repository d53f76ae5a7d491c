// What every program of the tool sets up around its work, whichever front end it is: the code-page
// check, the library's log, the wire trace, and the emulated devices with their private library
// mutex; and their end, which saves the emulated memories.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/emulated/emulation_session.h"
#include "platform/hid_trace.h"
#include "platform/ks_trace.h"
#include "session/log_file.h"

namespace session {

struct SessionOptions {
  std::vector<std::string> emulate;  // one DEVICE string per emulated device; empty: real ones
  std::string trace_file;            // empty: no trace
  std::string log_file;              // empty: no log; "-": standard error
};

class ProgramSession {
 public:
  using ErrorReporter = port::EmulationSession::ErrorReporter;

  // Null with *error when the program must not start: a code page it cannot use, a log or trace
  // file it cannot open, an emulated device it refuses. report receives the save errors of a
  // session destroyed without Finish (null: standard error).
  static std::unique_ptr<ProgramSession> Start(const SessionOptions& options,
                                               std::ostream& standard_error, std::string* error,
                                               ErrorReporter report = nullptr);
  ProgramSession() = default;
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  // The emulated devices; null when the system's own are used.
  port::EmulationSession* Emulation() { return emulation_.get(); }

  // Ends the trace and saves the emulated devices' memories; false with *error when a save
  // failed. The log stays until the session goes.
  bool Finish(std::string* error);

 private:
  LogFile log_;
  std::unique_ptr<port::EmulationSession> emulation_;
  std::optional<port::ScopedHidTrace> hidTrace_;
  std::optional<port::ScopedKsTrace> ksTrace_;
};

}  // namespace session
