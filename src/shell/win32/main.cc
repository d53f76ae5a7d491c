// pelirow-gui.exe: the firmware download dialog, over real devices or emulated ones.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ks.h"
#include "platform/win32/ansi_text.h"
#include "platform/win32/ks_property_frame.h"
#include "shell/gui_options.h"
#include "shell/gui_session.h"
#include "shell/pelirow_app.h"
#include "shell/win32/emulated_hot_plug.h"
#include "shell/win32/win32_dialog_host.h"
#include "shell/win32/win32_dialog_view.h"
#include "shell/win32/windows_api.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;

// A program of the GUI subsystem has a standard error only when its starter gave it one; an
// operator who double-clicked it sees a box instead.
void Say(const std::string& text, bool error) {
  const HANDLE stream = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (stream != nullptr && stream != INVALID_HANDLE_VALUE) {
    std::fputs(text.c_str(), error ? stderr : stdout);
    return;
  }
  MessageBoxW(nullptr, port::win32::ToWide(text).c_str(), L"pelirow-gui",
              MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

int Refuse(const std::string& message) {
  Say("pelirow-gui: " + message + "\n", true);
  return kExitRefused;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::optional<std::string> arg = port::win32::ToAnsiExactly(argv[i]);
    if (!arg) return Refuse("an argument has characters the system's code page does not have");
    args.push_back(std::move(*arg));
  }
  std::string error;
  const std::optional<shell::GuiOptions> options = shell::ParseGuiOptions(args, &error);
  if (!options) return Refuse(error);
  if (options->help) {
    Say(shell::GuiUsage("pelirow-gui"), false);
    return 0;
  }
  if (options->version) {
    Say(shell::GuiVersion("pelirow-gui"), false);
    return 0;
  }

  const std::unique_ptr<shell::GuiSession> session = shell::GuiSession::Start(*options, &error);
  if (!session) return Refuse(error);
  // The library's property pages open in OLE's frame, owned by the dialog's thread.
  port::InstallKsPropertyFrame(&port::win32::OlePropertyFrame());
  std::optional<shell_win32::EmulatedHotPlug> hotPlug;
  if (session->Emulation() != nullptr) hotPlug.emplace(*session->Emulation());
  {
    // Node changes also reach the window by broadcast; the interfaces' come from the monitor.
    shell_win32::Win32DialogHost host(
        [&](shell_win32::Win32DialogView& view) {
          if (hotPlug) hotPlug->Watch(&view);
          session->WatchSystemChanges(&view);
        },
        [&](shell_win32::Win32DialogView&) {
          if (hotPlug) hotPlug->Watch(nullptr);
          session->WatchSystemChanges(nullptr);
        });
    CPelirowApp theApp(host);
    theApp.InitInstance();
  }
  hotPlug.reset();
  port::InstallKsPropertyFrame(nullptr);
  if (!session->Finish(&error)) {
    Say("pelirow-gui: " + error + "\n", true);
    return kExitFailed;
  }
  return 0;
}
