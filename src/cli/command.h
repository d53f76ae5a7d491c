// What a command works with: the global options, its context and the run's set of commands. A
// command's file defines a setup function (listed in cli/commands.h), which adds its
// subcommands, options and actions to each run's parser. Actions run only after the whole line
// has been parsed, and only the chosen command's.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/exit_status.h"
#include "cli/numbers.h"

namespace cli {

// The options that come before the command.
struct GlobalOptions {
  bool json = false;          // one JSON object on standard output instead of the text result
  bool yes = false;           // answer OK to every question
  int device = 0;             // the device index for commands that address one device
  bool device_given = false;  // --device was on the line: a job takes that device alone
  std::string log_file;       // where the library's diagnostic lines go ("-": standard error)
  std::vector<std::string> emulate;  // DEVICE strings of emulated bridges, devices 0, 1, ...
  std::string trace_file;            // where the wire trace goes ("-": standard error)
  std::string history;  // the history: a database or a server URL; empty: PELIROW_HISTORY's
                        // or the user's own
  std::vector<std::string> arguments;  // the whole command line, for the history
};

// What an action works with.
struct Context {
  std::ostream& out;
  std::ostream& err;
  const GlobalOptions& options;
  // What Refuse, Fail and Report printed, in order: a failed change's status in the history.
  mutable std::vector<std::string> reported = {};
  // The command kept records in the history: they go on to a shared one after it.
  mutable bool kept = false;

  // Prints "pelirow: message" on the error stream; returns the exit status.
  int Refuse(std::string_view message) const { return Report(message, kExitRefused); }
  // Refuses (false) a whole-file output that may not be replaced, before any device work.
  bool AcceptsOutput(const std::string& path) const;
  int Fail(std::string_view message) const { return Report(message, kExitFailed); }
  int Report(std::string_view message, int status) const;
};

using Action = std::function<int(Context&)>;

// The commands of one run's parser.
class CommandSet {
 public:
  // A command that only groups others (`image`): one of them must follow it.
  CLI::App* AddGroup(CLI::App& parent, const std::string& name, const std::string& description);
  // A command that does something: action runs if it is the one the line chose.
  CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& description,
                       Action action);
  // The chosen command's action after parsing; null when none was chosen.
  const Action* Chosen() const;

 private:
  std::vector<std::pair<CLI::App*, Action>> commands_;
};

using CommandSetup = void (*)(CLI::App& app, CommandSet& commands);

// An option or positional (name without dashes) that takes a number in min..max, decimal or
// 0x hex; a bad value is a usage error that quotes it.
template <std::integral T>
CLI::Option* AddNumberOption(CLI::App& app, const std::string& name, T& target, uint64_t min,
                             uint64_t max, const std::string& description) {
  return app
      .add_option_function<std::string>(
          name,
          [&target, min, max, name](const std::string& text) {
            std::string error;
            const std::optional<uint64_t> value = ParseNumber(text, min, max, &error);
            if (!value) throw CLI::ValidationError(name, error);
            target = static_cast<T>(*value);
          },
          description)
      ->type_name("N");
}

}  // namespace cli
