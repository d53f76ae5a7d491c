// Hot plug of emulated devices in the Win32 dialog: their arrivals and departures (also by an
// unplug or power-cut fault, on whatever thread) reach the window as device changes, and the
// window offers the operator to pull them out and plug them back in (Ctrl+U / Ctrl+P, context
// menu).
#pragma once

#include "platform/emulated/emulation_session.h"
#include "shell/device_change_bridge.h"

namespace shell_win32 {

class Win32DialogView;

class EmulatedHotPlug {
 public:
  explicit EmulatedHotPlug(port::EmulationSession& session);
  EmulatedHotPlug(const EmulatedHotPlug&) = delete;
  EmulatedHotPlug& operator=(const EmulatedHotPlug&) = delete;

  // The window that hears of device changes and offers the plug commands from now on; null
  // before that window goes away.
  void Watch(Win32DialogView* view);

 private:
  port::EmulationSession& session_;
  shell::DeviceChangeBridge changes_;
};

}  // namespace shell_win32
