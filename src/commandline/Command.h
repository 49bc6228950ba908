#pragma once

#include <memory>
#include <vector>

#include "commandline/CliContext.h"

namespace CLI {
class App;
}

// One verb of whiskerctl. Each command adds its own subcommand (with its arguments and
// any subcommands of its own) to the parser, and runs once the parser chose it.
namespace whisker::commandline {

class Command {
public:
    virtual ~Command() = default;
    // Adds the command to `app` and returns its subcommand.
    virtual CLI::App* Register(CLI::App& app) = 0;
    // Runs the parsed command; returns the exit code.
    virtual int Run(CliContext& context) = 0;
};

std::unique_ptr<Command> MakeDevicesCommand();
std::unique_ptr<Command> MakeInfoCommand();
std::unique_ptr<Command> MakeGetCommand();
std::unique_ptr<Command> MakeSetCommand();
std::unique_ptr<Command> MakeProfileCommand();
std::unique_ptr<Command> MakeButtonCommand();
std::unique_ptr<Command> MakeMacroCommand();
std::unique_ptr<Command> MakeLightingCommand();
std::unique_ptr<Command> MakeFirmwareCommand();
std::unique_ptr<Command> MakeUpdateCommand();
std::unique_ptr<Command> MakeResetCommand();
std::unique_ptr<Command> MakeSimCommand();
std::unique_ptr<Command> MakeConfigCommand();

// Every command, in the order the help lists them.
std::vector<std::unique_ptr<Command>> AllCommands();

}  // namespace whisker::commandline
