#include "shell/gui_session.h"

#include <iostream>

#include "devlib/ovvidhidcls.h"
#include "platform/code_page.h"

namespace shell {

std::unique_ptr<GuiSession> GuiSession::Start(const GuiOptions& options, std::string* error) {
  if (!port::CheckSystemCodePage(error)) return nullptr;
  std::shared_ptr<port::TraceLog> traceLog;
  if (options.trace) {
    traceLog = port::TraceLog::Open(*options.trace, std::cerr, error);
    if (!traceLog) return nullptr;
  }
  auto session = std::make_unique<GuiSession>();
  if (!options.emulate.empty()) {
    session->emulation_ = port::EmulationSession::Start(options.emulate, error);
    if (!session->emulation_) return nullptr;
    devlib::UsePrivateLibraryMutex();
  } else {
    session->systemChanges_.emplace(port::WatchSystemDeviceChanges());
  }
  // The trace wraps whichever backend is installed, so it comes after the emulation.
  if (traceLog) {
    session->hidTrace_.emplace(traceLog);
    session->ksTrace_.emplace(traceLog);
  }
  return session;
}

void GuiSession::WatchSystemChanges(port::Window* window) {
  if (systemChanges_) systemChanges_->Watch(window);
}

bool GuiSession::Finish(std::string* error) {
  ksTrace_.reset();
  hidTrace_.reset();
  systemChanges_.reset();
  return emulation_ == nullptr || emulation_->Finish(error);
}

}  // namespace shell
