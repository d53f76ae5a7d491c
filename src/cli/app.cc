#include "cli/app.h"

#include <exception>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "cli/bash_completion.h"
#include "cli/command.h"
#include "cli/exit_status.h"
#include "cli/job_history.h"
#include "devlib/ovvidhidcls.h"
#include "platform/device_access.h"
#include "platform/program_arguments.h"
#include "session/program_session.h"

namespace cli {
namespace {

void AddGlobalOptions(CLI::App& app, GlobalOptions& options) {
  app.add_option("--emulate", options.emulate,
                 "attach an emulated bridge instead of real ones (repeat for several devices, "
                 "indexes 0, 1, ... in order), e.g. hid,boot=flash,state=DIR")
      ->type_name("DEVICE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--trace", options.trace_file,
                 "write every device transfer to FILE (- for standard error)")
      ->type_name("FILE");
  app.add_option("--log", options.log_file,
                 "write the library's diagnostic lines to FILE (- for standard error)")
      ->type_name("FILE");
  AddNumberOption(app, "--device", options.device, 0, devlib::kMaxDevices - 1,
                  "the device index: the one device a job (download, upload, slot-download, "
                  "two-image, page) works on, where it otherwise takes every attached device; "
                  "for other commands the device they address (default 0)")
      ->each([&options](const std::string&) { options.device_given = true; });
  app.add_flag("--yes", options.yes,
               "answer OK to every question (otherwise ask on a terminal, Cancel when not on one)");
  app.add_flag("--json", options.json, "one JSON object on standard output instead of the text");
  app.add_option("--history", options.history,
                 "keep the job history in FILE instead of the user's own "
                 "($XDG_STATE_HOME/pelirow/history.db; %LOCALAPPDATA%\\pelirow\\history.jsonl on "
                 "Windows), or share it with a line of stations on a PostgreSQL server "
                 "(postgresql://USER@HOST/DB, Linux only), each record kept on this station "
                 "first; default: $PELIROW_HISTORY")
      ->type_name("FILE|URL");
}

int RunParsed(const CLI::App& app, const CommandSet& commands, const GlobalOptions& options,
              std::ostream& out, std::ostream& err) {
  Context context{out, err, options};
  const Action* action = commands.Chosen();
  const std::vector<std::string> extra = app.remaining(true);
  if (action == nullptr || !extra.empty()) {
    std::string message = "no command given";
    if (action == nullptr && !extra.empty()) message = "unknown command '" + extra.front() + "'";
    if (action != nullptr) message = "unexpected argument '" + extra.front() + "'";
    return context.Refuse(message + "\nRun with --help for more information.");
  }

  std::string error;
  session::SessionOptions session_options{options.emulate, options.trace_file, options.log_file};
  const std::unique_ptr<session::ProgramSession> session = session::ProgramSession::Start(
      session_options, err, &error,
      [&context](const std::string& message) { context.Fail(message); });
  if (!session) return context.Refuse(error);

  int status = (*action)(context);
  // After the verdict: a server that keeps the operator waiting delays nothing they read.
  out.flush();
  ForwardHistory(context);
  // Bridges this user may not open were missing from what the command saw: say which and why.
  if (session->Emulation() == nullptr) {
    const std::string hint = port::DeviceAccessHint(port::DeniedDeviceNodes());
    if (!hint.empty()) err << "pelirow: " << hint << '\n';
  }
  out.flush();
  // The memories an emulated device leaves behind are part of the result: a command that
  // changed them has not succeeded unless they are saved.
  if (!session->Finish(&error)) {
    context.Fail(error);
    if (status == kExitOk) status = kExitFailed;
  }
  return status;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        std::span<const CommandEntry> extra) {
  GlobalOptions options;
  options.arguments = args;
  CLI::App app("Firmware programming for USB bridge chips.", "pelirow");
  // Options are "--name" everywhere; on Windows "/path/fw.bin" is a file, not an option.
  app.allow_windows_style_options(false);
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("pelirow: ") + e.what() + "\nRun with --help for more information.\n";
  });
  AddGlobalOptions(app, options);
  app.set_version_flag("--version", std::string("pelirow ") + PELIROW_VERSION,
                       "print the version and exit");
  // For the build, which installs what it prints; an empty group keeps it out of --help.
  bool bash_completion = false;
  app.add_flag("--bash-completion", bash_completion)->group("");

  CommandSet commands;
  for (const CommandEntry& command : Commands())
    command.setup(app, commands);
  for (const CommandEntry& command : extra)
    command.setup(app, commands);
  // Set after the commands exist, which would inherit it: an unknown word where a command
  // should be is then left over, and gets a message that names it.
  app.allow_extras();

  std::vector<const char*> argv{"pelirow"};
  for (const std::string& arg : args)
    argv.push_back(arg.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    return app.exit(e, out, err) == 0 ? kExitOk : kExitRefused;
  }

  if (bash_completion) {
    WriteBashCompletion(app, out);
    return kExitOk;
  }
  try {
    return RunParsed(app, commands, options, out, err);
  } catch (const std::exception& e) {
    err << "pelirow: " << e.what() << '\n';
    return kExitFailed;
  }
}

int Run(int argc, char** argv) {
  std::vector<std::string> args;
  std::string error;
  if (!port::ProgramArguments(argc, argv, &args, &error)) {
    std::cerr << "pelirow: " << error << '\n';
    return kExitRefused;
  }
  return Run(args, std::cout, std::cerr);
}

}  // namespace cli
