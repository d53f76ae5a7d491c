/*
 * Prints and records an action's messages, and keeps the pairs of subcommand and action from which
 * the one to run is picked after parsing.
 */
#include "cli/command.h"

#include "platform/file_io.h"

namespace cli {

int Context::Report(std::string_view message, int status) const {
  err << "pelirow: " << message << '\n';
  // The stored text lacks the "pelirow: " prefix and the line end that the stream gets.
  reported.emplace_back(message);
  return status;
}

bool Context::AcceptsOutput(const std::string& path) const {
  std::string error;
  if (port::CheckOutputFile(path, &error)) return true;
  Refuse(error);
  return false;
}

CLI::App* CommandSet::AddGroup(CLI::App& parent, const std::string& name,
                               const std::string& description) {
  CLI::App* group = parent.add_subcommand(name, description);
  group->require_subcommand(1);
  return group;
}

CLI::App* CommandSet::AddCommand(CLI::App& parent, const std::string& name,
                                 const std::string& description, Action action) {
  CLI::App* command = parent.add_subcommand(name, description);
  commands_.emplace_back(command, std::move(action));
  return command;
}

const Action* CommandSet::Chosen() const {
  for (const auto& [command, action] : commands_) {
    // Groups are not in commands_, so a parsed group cannot hide the command that follows it.
    if (command->parsed()) return &action;
  }
  return nullptr;
}

}  // namespace cli
