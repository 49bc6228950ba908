/*
 * Builds the whiskerctl parser, registers every command on it and runs the one the user named. In
 * its own process, Run first checks the installation, the simulator's state file and the user's
 * files, then offers the request to a running Whisker window; the command runs locally only when
 * no window takes it. On a window's shared host those steps are skipped. The command runs on a
 * CliContext, and its exit code passes through KeepSimulationState. The two public entry points
 * differ in placement, and both turn escaping exceptions into a message and an exit code.
 */
#include "commandline/Whiskerctl.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>

#include "WhiskerVersion.h"
#include "app/AppFolders.h"
#include "app/AppIdentity.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "commandline/Command.h"
#include "commandline/ServedCommand.h"
#include "descriptions/MouseDescription.h"
#include "host/SessionHost.h"
#include "platform/Folders.h"
#include "update/UpdateFolder.h"

namespace whisker::commandline {

// This order is the order in which commands register, and so the order CLI11 lists them in help.
// Run pairs each command with its registered subcommand by index.
std::vector<std::unique_ptr<Command>> AllCommands() {
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(MakeDevicesCommand());
    commands.push_back(MakeInfoCommand());
    commands.push_back(MakeGetCommand());
    commands.push_back(MakeSetCommand());
    commands.push_back(MakeProfileCommand());
    commands.push_back(MakeButtonCommand());
    commands.push_back(MakeMacroCommand());
    commands.push_back(MakeLightingCommand());
    commands.push_back(MakeFirmwareCommand());
    commands.push_back(MakeUpdateCommand());
    commands.push_back(MakeResetCommand());
    commands.push_back(MakeSimCommand());
    commands.push_back(MakeConfigCommand());
    return commands;
}

namespace {

// Where a parsed command runs: here on the host of a window that serves it, else in the
// running window when there is one, else on a host of its own.
struct Placement {
    // Null when the command runs in its own process.
    host::SessionHost* shared = nullptr;
    // Empty for a command in its own process.
    std::string working_folder;
};

// Uses the non-throwing overload, so an unreadable current folder gives an empty string instead of
// an exception.
std::string CurrentFolder() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string() : here.string();
}

int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool terminal,
        std::function<void(CliContext&)> afterOpen, const Placement& placement) {
    CLI::App app("Configure a gaming mouse from the command line.", "whiskerctl");
    app.set_version_flag("--version", std::string("whiskerctl ") + kVersion);
    app.require_subcommand(1);
    // fallthrough passes options that a subcommand does not know up to this app, so global options
    // such as --json may follow the subcommand.
    app.fallthrough();
    app.footer(
        "Exit codes: 0 success; 1 bad usage or value; 2 no mouse of the selected product; 3 the mouse did "
        "not acknowledge (the stored value stays); 4 the installation's files are missing or damaged; 5 the "
        "settings store or the preferences file could not be read or written (nothing was sent), or the "
        "simulator's state could not be kept; 6 another Whisker process kept the mouse.");

    GlobalOptions options;
    // With expected(0, 1), --simulate may be given bare or with a file. count() below tells
    // whether it appeared at all, since a bare flag sets no file name.
    CLI::Option* simulate =
        app.add_option("--simulate", options.state_file,
                       "Use the built-in simulated mice; with =STATE_FILE their state is kept in that file")
            ->expected(0, 1)
            ->type_name("[=STATE_FILE]");
    app.add_option("--trace-hid", options.trace_hid, "Record every report exchanged with the mouse in FILE")
        ->type_name("FILE");
    app.add_flag("--json", options.json, "Print one JSON document");
    app.add_option("--product", options.product,
                   "Select the product by device type when several are connected")
        ->type_name("TYPE");

    std::vector<std::unique_ptr<Command>> commands = AllCommands();
    std::vector<CLI::App*> subcommands;
    subcommands.reserve(commands.size());
    for (auto& command : commands) {
        subcommands.push_back(command->Register(app));
    }

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return kExitOk;
    } catch (const CLI::CallForVersion&) {
        out << "whiskerctl " << kVersion << "\n";
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        err << "whiskerctl: " << e.what()
            << "\nRun 'whiskerctl --help' for the commands and their options.\n";
        return kExitUsage;
    }
    // These fields come from outside the parser and are set only after a successful parse.
    options.simulate = simulate->count() > 0;
    options.after_open = std::move(afterOpen);
    options.working_folder = placement.working_folder;

    if (placement.shared == nullptr) {
        // Without the catalogue no mouse could ever be recognised: say what is missing
        // rather than that no mouse is connected.
        std::string missing = platform::MissingInstallationFiles();
        // Damaged files are checked only when none are missing, so only one problem is named.
        if (missing.empty()) {
            missing = DamagedInstallationFile(platform::ModuleFolder());
        }
        if (!missing.empty()) {
            err << "whiskerctl: " << Printable(missing) << "\n";
            return kExitInstallation;
        }
        if (options.simulate) {
            // A bad state file is a usage error and is caught before anything is opened.
            if (const std::string problem = host::SimulationStateFileProblem(options.state_file);
                !problem.empty()) {
                err << "whiskerctl: " << Printable(problem) << "\n";
                return kExitUsage;
            }
        }
        host::SessionHost::PrepareProcess();
        // Settings kept anywhere else would be lost to the next run: stop and name the folder
        // or the preferences file.
        if (const std::string unusable = UnusableUserFiles(); !unusable.empty()) {
            err << "whiskerctl: " << Printable(unusable) << "; nothing was changed\n";
            return kExitStore;
        }
        // A language-pack problem is only reported, and the command goes on.
        if (const std::string notice = LanguagePackProblem(CurrentLanguage()); !notice.empty()) {
            err << "whiskerctl: " << Printable(notice) << "\n";
        }
        // What a killed download left, as the window removes it when it starts.
        update::RemoveAbandonedPartials(update::DefaultDownloadFolder(ApplicationName()));
        // The request carries the arguments as given, not reversed, together with this process's
        // folder and simulation choice, so the window can parse and place the command itself.
        ServedRequest request;
        request.arguments = arguments;
        request.working_folder = CurrentFolder();
        request.world = host::World::Of(options.simulate, options.state_file).Encode();
        request.terminal = terminal;
        // A value means a window ran the command, and its exit code is this run's code. No value
        // means no window took it, and the command runs here.
        if (const std::optional<int> code = HandToRunningWindow(request, out, err)) {
            return *code;
        }
    } else if (!options.trace_hid.empty()) {
        err << "whiskerctl: --trace-hid is ignored while the Whisker window serves the command; start the "
               "window with --trace-hid to record its reports\n";
    }

    CliContext context(options, out, err, terminal, placement.shared);
    // The first command whose subcommand parsed runs. Its exit code passes through
    // KeepSimulationState before it is returned.
    for (size_t i = 0; i < commands.size(); ++i) {
        if (subcommands[i]->parsed()) {
            return context.KeepSimulationState(commands[i]->Run(context));
        }
    }
    return kExitUsage;
}

}  // namespace

// MouseBusy is caught before std::exception so that it gets kExitBusy. Any other exception is
// printed and ends with the usage code.
int RunWhiskerctl(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                  bool terminal, std::function<void(CliContext&)> afterOpen) {
    try {
        return Run(arguments, out, err, terminal, std::move(afterOpen), Placement{});
    } catch (const MouseBusy& e) {
        err << "whiskerctl: " << e.what() << "\n";
        return kExitBusy;
    } catch (const std::exception& e) {
        err << "whiskerctl: " << e.what() << "\n";
    } catch (...) {
        err << "whiskerctl: unexpected failure\n";
    }
    return kExitUsage;
}

// Runs on the window's host: the placement skips the installation checks and the hand-off, and
// relative names resolve from workingFolder. Escaping exceptions are printed and end with the
// usage code.
int RunWhiskerctlOn(host::SessionHost& shared, const std::vector<std::string>& arguments,
                    const std::string& workingFolder, std::ostream& out, std::ostream& err, bool terminal) {
    try {
        return Run(arguments, out, err, terminal, {}, Placement{&shared, workingFolder});
    } catch (const std::exception& e) {
        err << "whiskerctl: " << e.what() << "\n";
    } catch (...) {
        err << "whiskerctl: unexpected failure\n";
    }
    return kExitUsage;
}

}  // namespace whisker::commandline
