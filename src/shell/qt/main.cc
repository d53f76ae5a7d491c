// pelirow-gui: the firmware download dialog, over real devices or emulated ones.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devlib/core/library_mutex.h"
#include "platform/code_page.h"
#include "platform/device_access.h"
#include "platform/emulated/emulation_session.h"
#include "platform/hid_trace.h"
#include "platform/ks_trace.h"
#include "platform/trace_log.h"
#include "shell/pelirow_app.h"
#include "shell/qt/device_change_bridge.h"
#include "shell/qt/emulated_hot_plug.h"
#include "shell/qt/qt_dialog_host.h"
#include "shell/qt/qt_dialog_view.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;

int Refuse(const std::string& message) {
  std::fprintf(stderr, "pelirow-gui: %s\n", message.c_str());
  return kExitRefused;
}

// A bridge whose node this user may not open looks like no bridge at all; say which node and how
// to install the rule, once the window is up.
void ShowDeviceAccessHintOnce(QWidget& window) {
  const std::string hint = port::DeviceAccessHint(port::DeniedDeviceNodes());
  if (hint.empty()) return;
  QTimer::singleShot(0, &window, [&window, hint] {
    QMessageBox::warning(&window, QString::fromUtf8(kAppTitle), QString::fromStdString(hint));
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("pelirow-gui"));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Firmware download dialog for USB bridge chips."));
  parser.addHelpOption();
  const QCommandLineOption emulate(
      QStringLiteral("emulate"),
      QStringLiteral("attach an emulated bridge instead of real ones (repeat for several devices), "
                     "e.g. hid,boot=flash,state=DIR; Ctrl+U / Ctrl+P unplug and re-plug them"),
      QStringLiteral("DEVICE"));
  const QCommandLineOption trace(
      QStringLiteral("trace"),
      QStringLiteral("write every device transfer to FILE (- for standard error)"),
      QStringLiteral("FILE"));
  parser.addOptions({emulate, trace});
  parser.process(app);
  if (!parser.positionalArguments().isEmpty())
    return Refuse("unexpected argument '" + parser.positionalArguments().front().toStdString() +
                  "'");

  std::string error;
  if (!port::CheckSystemCodePage(&error)) return Refuse(error);
  std::shared_ptr<port::TraceLog> traceLog;
  if (parser.isSet(trace)) {
    traceLog = port::TraceLog::Open(parser.value(trace).toStdString(), std::cerr, &error);
    if (!traceLog) return Refuse(error);
  }
  std::vector<std::string> devices;
  for (const QString& device : parser.values(emulate))
    devices.push_back(device.toStdString());
  std::unique_ptr<port::EmulationSession> emulation;
  std::optional<shell_qt::EmulatedHotPlug> hotPlug;
  std::optional<shell_qt::DeviceChangeBridge> systemChanges;
  if (!devices.empty()) {
    emulation = port::EmulationSession::Start(devices, &error);
    if (!emulation) return Refuse(error);
    devlib::UsePrivateLibraryMutex();
    hotPlug.emplace(*emulation);
  } else {
    systemChanges.emplace(port::WatchSystemDeviceChanges());
  }

  {
    // The trace wraps whichever backend is installed, so it comes after the emulation.
    std::optional<port::ScopedHidTrace> scopedTrace;
    std::optional<port::ScopedKsTrace> scopedKsTrace;
    if (traceLog) {
      scopedTrace.emplace(traceLog);
      scopedKsTrace.emplace(traceLog);
    }
    shell_qt::QtDialogHost host(
        [&](shell_qt::QtDialogView& view) {
          if (hotPlug) hotPlug->Watch(&view);
          if (systemChanges) systemChanges->Watch(&view);
          ShowDeviceAccessHintOnce(view);
        },
        [&](shell_qt::QtDialogView&) {
          if (hotPlug) hotPlug->Watch(nullptr);
          if (systemChanges) systemChanges->Watch(nullptr);
        });
    CPelirowApp theApp(host);
    theApp.InitInstance();
  }
  hotPlug.reset();
  systemChanges.reset();
  if (emulation && !emulation->Finish(&error)) {
    std::fprintf(stderr, "pelirow-gui: %s\n", error.c_str());
    return kExitFailed;
  }
  return 0;
}
