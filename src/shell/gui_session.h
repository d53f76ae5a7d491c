// What pelirow-gui sets up around its dialog, whichever toolkit draws it: the code-page check,
// the trace, the emulated devices or else the system's device changes, and their end.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/emulated/emulation_session.h"
#include "platform/hid_trace.h"
#include "platform/ks_trace.h"
#include "platform/trace_log.h"
#include "platform/window.h"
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
  port::EmulationSession* Emulation() { return emulation_.get(); }
  // The window that hears of the system's device changes from now on; null before it goes away.
  void WatchSystemChanges(port::Window* window);
  // Ends the trace and saves the emulated devices' memories; false with *error when a save failed.
  bool Finish(std::string* error);

 private:
  std::unique_ptr<port::EmulationSession> emulation_;
  std::optional<DeviceChangeBridge> systemChanges_;
  std::optional<port::ScopedHidTrace> hidTrace_;
  std::optional<port::ScopedKsTrace> ksTrace_;
};

}  // namespace shell
