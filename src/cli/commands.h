// Every command of `pelirow`, in one list: each is set up by a function of its own file, which
// adds its subcommands, options and actions to a run's parser.
#pragma once

#include <span>

#include "cli/command.h"

namespace cli {

void SetUpDownload(CLI::App& app, CommandSet& commands);
void SetUpFlash(CLI::App& app, CommandSet& commands);
void SetUpHistory(CLI::App& app, CommandSet& commands);
void SetUpI2c(CLI::App& app, CommandSet& commands);
void SetUpImage(CLI::App& app, CommandSet& commands);
void SetUpInfo(CLI::App& app, CommandSet& commands);
void SetUpList(CLI::App& app, CommandSet& commands);
void SetUpPage(CLI::App& app, CommandSet& commands);
void SetUpReg(CLI::App& app, CommandSet& commands);
void SetUpSettings(CLI::App& app, CommandSet& commands);
void SetUpSlotDownload(CLI::App& app, CommandSet& commands);
void SetUpTwoImage(CLI::App& app, CommandSet& commands);
void SetUpUpload(CLI::App& app, CommandSet& commands);
void SetUpUsbString(CLI::App& app, CommandSet& commands);
void SetUpUserArea(CLI::App& app, CommandSet& commands);

struct CommandEntry {
  const char* name;
  CommandSetup setup;
};

// In name order, as the help lists them.
std::span<const CommandEntry> Commands();

}  // namespace cli
