// Entry point of the `whisker` program: the graphical configuration tool.
#include <cstdio>
#include <string>
#include <vector>

#include "WhiskerVersion.h"
#include "app/AppFolders.h"
#include "app/Startup.h"
#include "host/SessionHost.h"
#include "platform/Folders.h"
#include "ui/main/DisplayCheck.h"
#include "ui/main/GuiHost.h"
#include "ui/main/StartFailure.h"

namespace {

void PrintHelp() {
    std::printf(
        "Usage: whisker [-hide] [--simulate[=STATE_FILE]] [--trace-hid FILE] [--quit]\n"
        "  -hide        start in the notification area without showing the window\n"
        "  --simulate   use the built-in simulated mouse instead of real hardware\n"
        "  --trace-hid  record every report exchanged with the mouse in FILE\n"
        "  --quit       ask the running Whisker to end\n"
        "  --version    print the version\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const whisker::StartOptions options = whisker::ParseStartOptions(arguments);
    if (options.help) {
        PrintHelp();
        return 0;
    }
    if (options.version) {
        std::printf("whisker %s\n", whisker::kVersion);
        return 0;
    }
    // Without the catalogue, skins and language packs the window would open empty; without
    // a mouse description the mouse would have no buttons.
    if (const std::string missing = whisker::platform::MissingInstallationFiles();
        !missing.empty() && !options.quit) {
        whisker::ui::ReportStartFailure(argc, argv, missing);
        return 1;
    }
    if (const std::string damaged = whisker::DamagedInstallationFile(whisker::platform::ModuleFolder());
        !damaged.empty() && !options.quit) {
        whisker::ui::ReportStartFailure(argc, argv, damaged);
        return 1;
    }
    if (!options.quit) {
        // A state file that could not be kept, or user folders the settings cannot go to,
        // stop the start rather than lose what the user does.
        if (const std::string problem = whisker::host::SimulationStateFileProblem(options.simulationState);
            options.simulate && !problem.empty()) {
            whisker::ui::ReportStartFailure(argc, argv, problem);
            return 1;
        }
        whisker::ReadIdentity();
        if (const std::string unusable = whisker::UnusableUserFiles(); !unusable.empty()) {
            whisker::ui::ReportStartFailure(argc, argv, unusable);
            return 1;
        }
    }
    // --quit only talks to the running window; everything else shows one.
    if (const std::string missing = whisker::ui::MissingDisplay(); !missing.empty() && !options.quit) {
        std::fprintf(stderr, "whisker: %s\n", missing.c_str());
        return 1;
    }
    whisker::ui::GuiHost host(argc, argv);
    const whisker::StartupOutcome outcome = whisker::RunApplication(arguments, host);
    if (outcome == whisker::StartupOutcome::NothingToQuit) {
        std::fprintf(stderr, "whisker: no running instance to quit.\n");
    } else if (outcome == whisker::StartupOutcome::RunningInstanceMute) {
        std::fprintf(stderr,
                     "whisker: another instance is running but did not answer. "
                     "If it hangs, end it and start Whisker again.\n");
    }
    return whisker::ExitCodeOf(outcome);
}
