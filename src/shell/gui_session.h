// What pelirow-gui sets up around its dialog, whichever toolkit draws it: the program session
// (code-page check, trace, emulated devices) and, without emulation, the system's device changes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/emulated/emulation_session.h"
#include "platform/window.h"
#include "session/program_session.h"
#include "shell/device_change_bridge.h"
#include "shell/gui_options.h"

namespace shell {

class GuiSession {
 public:
  // Null with *error when the program must not start: a code page it cannot use, a trace file it
  // cannot open, an emulated device it refuses.
  static std::unique_ptr<GuiSession> Start(const GuiOptions& options, std::string* error);
  GuiSession() = default;
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

  // The emulated devices, for the toolkit's hot plug; null when the system's own are used.
  port::EmulationSession* Emulation() { return program_->Emulation(); }
  // The window that hears of the system's device changes from now on; null before it goes away.
  void WatchSystemChanges(port::Window* window);
  // Ends the trace and saves the emulated devices' memories; false with *error when a save failed.
  bool Finish(std::string* error);

 private:
  std::unique_ptr<session::ProgramSession> program_;
  std::optional<DeviceChangeBridge> systemChanges_;
};

}  // namespace shell
