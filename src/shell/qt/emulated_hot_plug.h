// Hot plug of emulated devices: their arrivals and departures (also by an unplug or power-cut
// fault, on whatever thread) reach the dialog as device changes, and the window offers the
// operator to pull the devices out and plug them back in (context menu, Ctrl+U / Ctrl+P).
#pragma once

#include "platform/emulated/emulation_session.h"
#include "shell/device_change_bridge.h"

class QAction;

namespace shell_qt {

class QtDialogView;

class EmulatedHotPlug {
 public:
  explicit EmulatedHotPlug(port::EmulationSession& session);
  EmulatedHotPlug(const EmulatedHotPlug&) = delete;
  EmulatedHotPlug& operator=(const EmulatedHotPlug&) = delete;

  // The window that hears of device changes from now on, given the plug actions; null before
  // that window goes away.
  void Watch(QtDialogView* view);

 private:
  void SetPlugged(bool plugged);

  port::EmulationSession& session_;
  shell::DeviceChangeBridge changes_;
  QAction* unplug_ = nullptr;
  QAction* plug_ = nullptr;
};

}  // namespace shell_qt
