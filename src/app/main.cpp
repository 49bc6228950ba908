// Entry point of the `whisker` program. Until the graphical main window exists, the
// program makes every start-up decision and reports what it found.
#include <cstdio>
#include <string>
#include <vector>

#include "app/AppFolders.h"
#include "app/AppIdentity.h"
#include "app/Language.h"
#include "app/Startup.h"
#include "app/TextTable.h"
#include "descriptions/ProductCatalogue.h"

namespace {

// Any mode other than kModeReceiver prints as usb.
const char* ModeName(int mode) { return mode == whisker::kModeReceiver ? "receiver" : "usb"; }

class ConsoleMainWindow : public whisker::MainWindowHost {
public:
    // Prints one report and returns at once, so the process ends right after start-up. It never
    // listens on the instance for requests from later starts.
    void RunModal(const whisker::StartOptions& options, whisker::platform::SingleInstance&) override {
        const whisker::CatalogueContents catalogue = whisker::ReadCatalogue(whisker::GetModuleFolder());
        std::printf("%s %s\n", whisker::ApplicationName().c_str(),
                    catalogue.software ? catalogue.software->version.c_str() : "");
        std::printf("  installation: %s\n", whisker::GetModuleFolder().c_str());
        std::printf("  user data:    %s\n", whisker::GetDataFolder().c_str());
        // Text 1 comes from the current pack, or from the built-in English texts when that pack is
        // unusable. It shows which texts are actually in effect.
        std::printf("  language:     %d (%s)\n", whisker::CurrentLanguage(), whisker::GetText(1).c_str());
        std::printf("  products:\n");
        for (const whisker::ModeEntry& mode : catalogue.modes) {
            // VID and PID print as four hex digits each; a vid of 0x12 prints as 0012.
            std::printf("    %-12s type %-4d %-8s %04x:%04x\n", mode.product.name.c_str(), mode.product.device_type,
                        ModeName(mode.mode), static_cast<unsigned>(mode.vid), static_cast<unsigned>(mode.pid));
        }
        if (options.simulate) {
            std::printf("  simulated mouse requested: it arrives with the device link.\n");
        }
        std::printf("The graphical window is not built yet.\n");
    }
};

void PrintHelp() {
    std::printf(
        "Usage: whisker [-hide] [--simulate[=STATE_FILE]] [--quit]\n"
        "  -hide        start in the notification area without showing the window\n"
        "  --simulate   use the built-in simulated mouse instead of real hardware\n"
        "  --quit       ask the running Whisker to end\n"
        "  --version    print the version\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // --help and --version are answered here, before RunApplication, so they neither read the
    // catalogue nor take the instance lock. RunApplication parses the same arguments again.
    const whisker::StartOptions options = whisker::ParseStartOptions(arguments);
    if (options.help) {
        PrintHelp();
        return 0;
    }
    if (options.version) {
        std::printf("whisker %s\n", WHISKER_VERSION);
        return 0;
    }
    ConsoleMainWindow window;
    const whisker::StartupOutcome outcome = whisker::RunApplication(arguments, window);
    // Only the two outcomes that give exit code 1 print a message; HandedOver and QuitSent end
    // silently with 0.
    if (outcome == whisker::StartupOutcome::NothingToQuit) {
        std::fprintf(stderr, "whisker: no running instance to quit.\n");
    } else if (outcome == whisker::StartupOutcome::RunningInstanceMute) {
        std::fprintf(stderr, "whisker: another instance is running but did not answer. "
                             "If it hangs, end it and start Whisker again.\n");
    }
    return whisker::ExitCodeOf(outcome);
}
