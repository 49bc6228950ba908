#pragma once

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/SingleInstance.h"

// Process start-up and shutdown, shared by every front end that runs the main window.
namespace whisker {

// The main window's modal run, supplied by the front end (the GUI, or a console
// stand-in). Requests from later starts arrive through `instance` while it runs.
class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;
    // Runs until the user quits; `options.hidden` starts it in the tray. Listen on
    // `instance` to hear "show" and "quit" from later starts.
    virtual void RunModal(const StartOptions& options, platform::SingleInstance& instance) = 0;
};

enum class StartupOutcome {
    Ran,                  // the main window ran and was closed
    HandedOver,           // another instance runs: it was asked to show itself
    QuitSent,             // "--quit": the running instance was asked to end
    NothingToQuit,        // "--quit" with no instance running
    RunningInstanceMute,  // another instance holds the lock but did not answer
};

// What the identity reading and the language selection decided.
struct StartupDecisions {
    std::string applicationName;
    int language = 0;
    // Why the language's pack is not used (LanguagePackProblem); empty when it is.
    std::string languageNotice;
};

// Steps before the single-instance check: the catalogue's identity (application name,
// installed languages).
void ReadIdentity();

// Steps after it: the interface language and the data folders.
StartupDecisions PrepareRun();

// The whole start: identity, single instance, language, folders, then the main window.
StartupOutcome RunApplication(const std::vector<std::string>& arguments, MainWindowHost& host);

// Process exit code for an outcome: 0 unless the request could not be delivered.
int ExitCodeOf(StartupOutcome outcome);

}  // namespace whisker
