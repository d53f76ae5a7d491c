/*
 * Turns the command line into a GuiOptions and builds the help and version texts. The parser walks
 * the arguments once, left to right, and stops at the first one it cannot accept, leaving the
 * reason in the caller's string. The same option entries drive name matching and the usage text,
 * which keeps the two in step.
 */
#include "shell/gui_options.h"

#include <algorithm>

namespace shell {
namespace {

struct Option {
  std::string_view name;
  std::string_view value;
  std::string_view help;
};

constexpr Option kEmulate{"--emulate", "DEVICE",
                          "attach an emulated bridge instead of real ones (repeat for several "
                          "devices), e.g. hid,boot=flash,state=DIR; Ctrl+U / Ctrl+P unplug and "
                          "re-plug them"};
constexpr Option kTrace{"--trace", "FILE",
                        "write every device transfer to FILE (- for standard error)"};

}  // namespace

std::optional<GuiOptions> ParseGuiOptions(std::span<const std::string> args, std::string* error) {
  GuiOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Help and version only set flags; parsing goes on, so a bad argument after them still fails
    // the call.
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
      continue;
    }
    if (arg.size() < 2 || arg.substr(0, 2) != "--") {
      *error = "unexpected argument '" + std::string(arg) + "'";
      return std::nullopt;
    }
    // Only the first equals sign splits: --emulate=hid,boot=flash gives the value hid,boot=flash.
    // With none, npos makes substr take the whole argument as the name.
    const size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    if (name != kEmulate.name && name != kTrace.name) {
      *error = "unknown option '" + std::string(name) + "'";
      return std::nullopt;
    }
    std::string value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Steps past the value so that the loop does not parse it as an argument of its own.
      value = args[++i];
    } else {
      *error = "missing " + std::string(name == kEmulate.name ? kEmulate.value : kTrace.value) +
               " after '" + std::string(name) + "'";
      return std::nullopt;
    }
    if (name == kEmulate.name) {
      options.emulate.push_back(std::move(value));
    } else {
      options.trace = std::move(value);
    }
  }
  return options;
}

std::string GuiUsage(std::string_view program) {
  std::string usage = "Usage: " + std::string(program) + " [options]\n";
  usage += "Firmware download dialog for USB bridge chips.\n\nOptions:\n";
  usage += "  -h, --help              show this help\n";
  usage += "  --version               print the version and exit\n";
  for (const Option& option : {kEmulate, kTrace}) {
    std::string left = "  " + std::string(option.name) + " " + std::string(option.value);
    // Pads to column 26, where the fixed lines' descriptions start: "  --emulate DEVICE" is 18
    // characters, so the minimum of 20 is raised to 26.
    left.resize(std::max<size_t>(left.size() + 2, 26), ' ');
    usage += left + std::string(option.help) + "\n";
  }
  usage +=
      "\nEach job's records go to pelirow's job history: PELIROW_HISTORY names a file or a\n"
      "PostgreSQL server (postgresql://..., Linux only) that a line of stations shares.\n";
  return usage;
}

}  // namespace shell

namespace shell {

std::string GuiVersion(std::string_view program) {
  return std::string(program) + " " + PELIROW_VERSION + "\n";
}

}  // namespace shell
