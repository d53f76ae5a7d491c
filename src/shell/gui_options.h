// The command line of pelirow-gui, the same on every platform: emulated devices and a trace file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct GuiOptions {
  std::vector<std::string> emulate;  // one DEVICE string per --emulate, in order
  std::optional<std::string> trace;  // --trace FILE; the last one given counts
  bool help = false;
  bool version = false;
};

// The arguments after the program's name; "--name VALUE" and "--name=VALUE" alike. nullopt with
// *error for an unknown option, a missing value or a positional argument.
std::optional<GuiOptions> ParseGuiOptions(std::span<const std::string> args, std::string* error);

// What --help prints.
std::string GuiUsage(std::string_view program);
// What --version prints.
std::string GuiVersion(std::string_view program);

}  // namespace shell
