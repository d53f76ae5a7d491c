#include "session/program_session.h"

#include "devlib/ovvidhidcls.h"
#include "platform/code_page.h"
#include "platform/trace_log.h"

namespace session {

std::unique_ptr<ProgramSession> ProgramSession::Start(const SessionOptions& options,
                                                      std::ostream& standard_error,
                                                      std::string* error, ErrorReporter report) {
  if (!port::CheckSystemCodePage(error)) return nullptr;
  auto session = std::make_unique<ProgramSession>();
  if (!options.log_file.empty() && !session->log_.Open(options.log_file, standard_error, error))
    return nullptr;
  std::shared_ptr<port::TraceLog> traceLog;
  if (!options.trace_file.empty()) {
    traceLog = port::TraceLog::Open(options.trace_file, standard_error, error);
    if (!traceLog) return nullptr;
  }
  if (!options.emulate.empty()) {
    session->emulation_ = port::EmulationSession::Start(options.emulate, error, std::move(report));
    if (!session->emulation_) return nullptr;
    devlib::UsePrivateLibraryMutex();
  }
  // The trace wraps whichever backend is installed, so it comes after the emulation and goes
  // before it.
  if (traceLog) {
    session->hidTrace_.emplace(traceLog);
    session->ksTrace_.emplace(traceLog);
  }
  return session;
}

bool ProgramSession::Finish(std::string* error) {
  ksTrace_.reset();
  hidTrace_.reset();
  return emulation_ == nullptr || emulation_->Finish(error);
}

}  // namespace session
