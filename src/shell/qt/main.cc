// pelirow-gui: the firmware download dialog, over real devices or emulated ones.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_access.h"
#include "shell/gui_options.h"
#include "shell/gui_session.h"
#include "shell/pelirow_app.h"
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
  // Answered before Qt starts, which needs a display: the manual page is made from them.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version" || arg == "-h" || arg == "--help") {
      const std::string text =
          arg == "--version" ? shell::GuiVersion("pelirow-gui") : shell::GuiUsage("pelirow-gui");
      std::fputs(text.c_str(), stdout);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("pelirow-gui"));

  // Qt has taken its own options out of the arguments by now.
  const QStringList arguments = QCoreApplication::arguments();
  std::vector<std::string> args;
  for (qsizetype i = 1; i < arguments.size(); ++i)
    args.push_back(arguments[i].toStdString());
  std::string error;
  const std::optional<shell::GuiOptions> options = shell::ParseGuiOptions(args, &error);
  if (!options) return Refuse(error);
  if (options->help) {
    std::fputs(shell::GuiUsage("pelirow-gui").c_str(), stdout);
    return 0;
  }

  const std::unique_ptr<shell::GuiSession> session = shell::GuiSession::Start(*options, &error);
  if (!session) return Refuse(error);
  std::optional<shell_qt::EmulatedHotPlug> hotPlug;
  if (session->Emulation() != nullptr) hotPlug.emplace(*session->Emulation());
  {
    shell_qt::QtDialogHost host(
        [&](shell_qt::QtDialogView& view) {
          if (hotPlug) hotPlug->Watch(&view);
          session->WatchSystemChanges(&view);
          ShowDeviceAccessHintOnce(view);
        },
        [&](shell_qt::QtDialogView&) {
          if (hotPlug) hotPlug->Watch(nullptr);
          session->WatchSystemChanges(nullptr);
        });
    CPelirowApp theApp(host);
    theApp.InitInstance();
  }
  hotPlug.reset();
  if (!session->Finish(&error)) {
    std::fprintf(stderr, "pelirow-gui: %s\n", error.c_str());
    return kExitFailed;
  }
  return 0;
}
