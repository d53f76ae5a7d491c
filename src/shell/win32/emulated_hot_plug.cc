/*
 * Connects whichever view is being watched to device changes and to the session's plug state.
 */
#include "shell/win32/emulated_hot_plug.h"

#include "platform/emulated/emulated_device_events.h"
#include "shell/win32/win32_dialog_view.h"

namespace shell_win32 {

EmulatedHotPlug::EmulatedHotPlug(port::EmulationSession& session)
    : session_(session), changes_(port::WatchEmulatedDeviceChanges()) {}

void EmulatedHotPlug::Watch(Win32DialogView* view) {
  changes_.Watch(view);
  if (view == nullptr) return;
  // Both callbacks capture this, so the object must outlive the view's use of them.
  view->OfferHotPlug([this](bool plug) { session_.SetPlugged(plug); },
                     [this] { return session_.Plugged(); });
}

}  // namespace shell_win32
