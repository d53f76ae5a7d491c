/*
 * Ties the program session to a device-change bridge that exists only without emulation; with
 * emulated devices, watching system changes does nothing.
 */
#include "shell/gui_session.h"

#include <iostream>

namespace shell {

std::unique_ptr<GuiSession> GuiSession::Start(const GuiOptions& options, std::string* error) {
  session::SessionOptions program{options.emulate, options.trace.value_or(""), ""};
  auto session = std::make_unique<GuiSession>();
  session->program_ = session::ProgramSession::Start(program, std::cerr, error);
  if (!session->program_) return nullptr;
  if (session->Emulation() == nullptr)
    session->systemChanges_.emplace(port::WatchSystemDeviceChanges());
  return session;
}

void GuiSession::WatchSystemChanges(port::Window* window) {
  if (systemChanges_) systemChanges_->Watch(window);
}

bool GuiSession::Finish(std::string* error) {
  // The bridge goes first, so no system change reaches the window while the session finishes.
  systemChanges_.reset();
  return program_->Finish(error);
}

}  // namespace shell
