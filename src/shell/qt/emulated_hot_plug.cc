/*
 * Offers unplugging and replugging of the emulated devices as two window actions, while changes_
 * passes device changes on to the same window. Watch builds the actions as children of the view,
 * and SetPlugged switches the session first and then sets which action is enabled from the
 * session's own answer.
 */
#include "shell/qt/emulated_hot_plug.h"

#include <QAction>

#include "platform/emulated/emulated_device_events.h"
#include "shell/qt/qt_dialog_view.h"

namespace shell_qt {

EmulatedHotPlug::EmulatedHotPlug(port::EmulationSession& session)
    : session_(session), changes_(port::WatchEmulatedDeviceChanges()) {}

void EmulatedHotPlug::Watch(QtDialogView* view) {
  changes_.Watch(view);
  // The old actions are destroyed with their view, so the pointers are dropped before they can
  // dangle.
  unplug_ = plug_ = nullptr;
  if (view == nullptr) return;
  unplug_ = new QAction(QStringLiteral("Unplug the emulated devices"), view);
  unplug_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
  QObject::connect(unplug_, &QAction::triggered, view, [this] { SetPlugged(false); });
  plug_ = new QAction(QStringLiteral("Plug the emulated devices back in"), view);
  plug_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  QObject::connect(plug_, &QAction::triggered, view, [this] { SetPlugged(true); });
  view->addAction(unplug_);
  view->addAction(plug_);
  view->setContextMenuPolicy(Qt::ActionsContextMenu);
  unplug_->setEnabled(session_.Plugged());
  plug_->setEnabled(!session_.Plugged());
}

void EmulatedHotPlug::SetPlugged(bool plugged) {
  session_.SetPlugged(plugged);
  if (unplug_ != nullptr) unplug_->setEnabled(session_.Plugged());
  if (plug_ != nullptr) plug_->setEnabled(!session_.Plugged());
}

}  // namespace shell_qt
