#include "cli/command.h"

#include <map>

#include "platform/file_io.h"

namespace cli {
namespace {

// Reached through a function: commands register from static initialisers in other files.
std::map<std::string, CommandSetup>& Registry() {
  static std::map<std::string, CommandSetup> registry;
  return registry;
}

}  // namespace

int Context::Report(std::string_view message, int status) const {
  err << "pelirow: " << message << '\n';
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
    if (command->parsed()) return &action;
  }
  return nullptr;
}

bool RegisterCommand(std::string name, CommandSetup setup) {
  return Registry().emplace(std::move(name), setup).second;
}

std::vector<std::pair<std::string, CommandSetup>> RegisteredCommands() {
  return {Registry().begin(), Registry().end()};
}

}  // namespace cli
