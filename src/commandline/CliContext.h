#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "actions/Action.h"
#include "descriptions/MouseDescription.h"
#include "descriptions/ProductCatalogue.h"
#include "device_link/DeviceManager.h"
#include "host/SessionHost.h"
#include "session/DeviceSession.h"
#include "session/SessionEvents.h"
#include "settings/ExchangeRules.h"
#include "storage/SettingsDatabase.h"

namespace whisker::sim {
class SimulatedTransport;
}  // namespace whisker::sim

// What every whiskerctl command works with: the global options, where to print, and the
// device session over the real mice or the simulator. Run on its own, whiskerctl builds a
// session host of its own on demand; served by a running window, it uses the window's.
namespace whisker::commandline {

// The program's exit codes.
enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 1,            // bad usage or a bad value; nothing was changed
    kExitNoDevice = 2,         // no mouse of the selected product
    kExitNotAcknowledged = 3,  // stored, but the mouse did not take it
    kExitInstallation = 4,     // the catalogue or a mouse description is missing or damaged
    kExitStore = 5,            // the store or preferences failed (nothing sent), or the simulator's state
    kExitBusy = 6,             // another Whisker process kept the mouse for longer than the wait
    kExitUpdate = 7,           // an update could not be fetched or verified; nothing was installed
};

// Another process kept the mouse past the wait: the command ends with kExitBusy.
class MouseBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GlobalOptions {
    bool simulate = false;
    std::string state_file;  // with simulate; empty keeps nothing between runs
    std::string trace_hid;
    bool json = false;
    int product = 0;  // device type; 0 takes the remembered or the first one found
    // Relative file names of the command are taken from here (the folder whiskerctl was
    // started in, when a running window serves it); empty: the process's own.
    std::string working_folder;
    // Runs once the mouse has been read; tests use it to change the simulated world.
    std::function<void(class CliContext&)> after_open;
};

// The command line's view of the session's events: quiet, except for what a user running
// a command wants to see (firmware progress, a macro the mouse cannot hold).
class CliSessionEvents : public session::RecordingSessionEvents {
public:
    CliSessionEvents(std::ostream& err, bool progressBar) : err_(err), progressBar_(progressBar) {}
    void Progress(int textId, int percent) override;
    void MacroRefused(int keyIndex, int macroId, int events) override;
    void StoreNotice(const std::string& text, bool settingsLost) override;
    // Whether this store notice was printed already.
    bool Told(const std::string& notice) const;
    int RefusedMacros() const { return refused_; }
    bool SettingsLost() const { return settingsLost_; }
    void SetProgressShown(bool shown) { showProgress_ = shown; }

private:
    // The events come from the device worker while the command waits for its job.
    std::ostream& err_;
    bool progressBar_ = false;
    std::atomic<bool> showProgress_{false};
    std::atomic<int> refused_{0};
    std::atomic<bool> settingsLost_{false};
    std::atomic<int> lastTenth_{-1};  // of the progress lines printed without a terminal
    mutable std::mutex toldMutex_;
    std::vector<std::string> told_;
};

// The rule of profile and macro names is the settings model's (settings/ExchangeRules.h).
using settings::kMaxNameBytes;
using settings::NameProblem;

// `text` for a terminal: control characters as \n, \t, \x1b, ... Every command prints
// stored or given text (names, macro rows, device strings, file names) through it, so
// nothing a file or another program wrote reaches the terminal as a control sequence.
std::string Printable(const std::string& text);

class CliContext : public actions::JobSender {
public:
    // With `shared` the commands use that host (a running window's) instead of their own.
    CliContext(GlobalOptions options, std::ostream& out, std::ostream& err, bool terminal,
               host::SessionHost* shared = nullptr);
    ~CliContext() override;
    CliContext(const CliContext&) = delete;
    CliContext& operator=(const CliContext&) = delete;

    const GlobalOptions& Options() const { return options_; }
    bool Json() const { return options_.json; }
    std::ostream& Out() { return out_; }
    std::ostream& Err() { return err_; }
    bool Terminal() const { return terminal_; }

    // Prints `text` (a line) or, with --json, `json` (a JSON document).
    void Print(const std::string& text, const std::string& json);

    // Prints `message` and returns kExitUsage.
    int UsageError(const std::string& message);

    // Finds the mice and reads the selected one into the store, as the program's first
    // device job does. kExitOk, or kExitNoDevice with a message printed.
    int OpenDevice();
    // Only the scan, for listing what is connected.
    void ScanDevices();

    // Runs `change` (store operations of the active profile) and records that the part of
    // the profile `job` sends is owed to the mouse, in one transaction: both are stored or
    // neither. False when a store operation failed; then nothing was stored.
    bool StoreForMouse(session::DeviceJob job, const std::function<void()>& change);

    // Runs a device job on the session's worker (or this thread without one) and returns
    // its result.
    session::JobResult RunWrite(session::JobRequest request);
    session::JobResult RunWrite(int job) {
        return RunWrite(session::JobRequest::Of(static_cast<session::DeviceJob>(job)));
    }
    // The command line's way of sending an action's job: run and waited for (RunWrite).
    std::optional<session::JobResult> Send(const session::JobRequest& request, uint64_t& ticket) override;
    // The open product's active profile as an action works on it, its jobs sent through
    // this context.
    actions::ActionContext Actions() {
        return actions::ActionContext{Store(), Profile(), description_, *this};
    }
    // The common ending of a write: kExitOk, or kExitNotAcknowledged with what failed and
    // the message that the stored value stays; kExitStore when the store failed.
    int WriteOutcome(const session::JobResult& result);
    // The exit code of an action, with what failed printed: kExitUsage for a value or a
    // name it refused, kExitStore when the store failed (nothing sent), else WriteOutcome
    // of the first sent job that failed.
    int ActionOutcome(const actions::ActionResult& result);

    // Whether a store operation of this command failed so far. Once one has, RunWrite
    // sends nothing and answers with the store's failure.
    bool StoreFailed() const { return storeCheck_.Failed(); }
    // Prints what failed in the store (file, cause, what to do) and returns kExitStore.
    int StoreError();

    session::DeviceSession& Session() { return Host().Session(); }
    link::DeviceManager& Manager() { return Host().Manager(); }
    SettingsDatabase& Store() { return Host().Store(); }
    CliSessionEvents& Events() { return *events_; }
    ProfileId Profile() { return Session().CurrentProfile(); }
    const MouseDescription& Description() const { return description_; }
    const CatalogueContents& Catalogue() { return Host().Catalogue(); }
    std::string ProductName(int deviceType) { return Host().ProductName(deviceType); }
    // A file name given on the command line, relative ones taken from the working folder.
    std::string Path(const std::string& given) const;
    bool Served() const { return shared_ != nullptr; }

    // The simulator, with --simulate only.
    sim::SimulatedTransport* Simulator();
    // The simulated product the commands address: the one of --product, else the one
    // the session selected, else the first of the catalogue.
    std::string SimulatedProductName();

    // Writes the simulator's state file (--simulate=FILE, run on its own; served, the
    // window's simulator keeps it) and returns `exitCode`, or kExitStore with the file named
    // when the command succeeded but the state could not be kept: the next run would
    // silently start from the old state.
    int KeepSimulationState(int exitCode);

    std::string Config(const std::string& key);
    bool SetConfig(const std::string& key, const std::string& value);

private:
    host::SessionHost& Host();

    GlobalOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    bool terminal_;
    host::SessionHost* shared_ = nullptr;
    std::unique_ptr<host::SessionHost> own_;
    std::unique_ptr<CliSessionEvents> events_;
    MouseDescription description_;
    int remembered_ = 0;     // the product the user chose, kept whichever one a job selects
    StoreCheck storeCheck_;  // store failures of this command's thread since it began
};

}  // namespace whisker::commandline
