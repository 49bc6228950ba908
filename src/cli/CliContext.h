#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "descriptions/MouseDescription.h"
#include "descriptions/ProductCatalogue.h"
#include "device_link/DeviceManager.h"
#include "session/DeviceSession.h"
#include "session/SessionEvents.h"
#include "storage/SettingsDatabase.h"

namespace whisker::sim {
class Simulation;
class SimulatedTransport;
}  // namespace whisker::sim

// What every whiskerctl command works with: the global options, where to print, and the
// device session over the real mice or the simulator, opened on demand.
namespace whisker::cli {

// The program's exit codes.
enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 1,            // bad usage or a bad value; nothing was changed
    kExitNoDevice = 2,         // no mouse of the selected product
    kExitNotAcknowledged = 3,  // stored, but the mouse did not take it
};

struct GlobalOptions {
    bool simulate = false;
    std::string state_file;  // with simulate; empty keeps nothing between runs
    std::string trace_hid;
    bool json = false;
    int product = 0;  // device type; 0 takes the remembered or the first one found
    // Runs once the mouse has been read; tests use it to change the simulated world.
    std::function<void(class CliContext&)> after_open;
};

class AckWatch;

// The command line's view of the session's events: quiet, except for what a user running
// a command wants to see (firmware progress, a macro the mouse cannot hold).
class CliSessionEvents : public session::RecordingSessionEvents {
public:
    CliSessionEvents(std::ostream& err, bool progressBar) : err_(err), progress_bar_(progressBar) {}
    void FirmwareProgress(int textId, int percent) override;
    void MacroRefused(int keyIndex, int macroId, int events) override;
    // Progress values since ClearProgress.
    const std::vector<int>& Progress() const { return progress_; }
    void ClearProgress() { progress_.clear(); }
    int RefusedMacros() const { return refused_; }
    void SetProgressShown(bool shown) { show_progress_ = shown; }

private:
    std::ostream& err_;
    bool progress_bar_ = false;
    bool show_progress_ = false;
    std::vector<int> progress_;
    int refused_ = 0;
};

class CliContext {
public:
    CliContext(GlobalOptions options, std::ostream& out, std::ostream& err, bool terminal);
    ~CliContext();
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

    // Runs a device job on this thread. True when every report the job wrote was
    // acknowledged (and it wrote at least one).
    bool RunWrite(int job);
    // Reports written by the last RunWrite.
    int WrittenByLastJob() const;
    // The common ending of a write: kExitOk, or kExitNotAcknowledged with the message
    // that the stored value stays.
    int WriteOutcome(bool acknowledged);

    session::DeviceSession& Session() { return *session_; }
    link::DeviceManager& Manager() { return *manager_; }
    SettingsDatabase& Store() { return store_; }
    CliSessionEvents& Events() { return *events_; }
    ProfileId Profile() { return session_->Profiles().CurrentProfile(); }
    const MouseDescription& Description() const { return description_; }
    const CatalogueContents& Catalogue() const { return catalogue_; }
    std::string ProductName(int deviceType) const;

    // The simulator, with --simulate only.
    sim::SimulatedTransport* Simulator();
    // The simulated product the commands address: the one of --product, else the one
    // the session selected, else the first of the catalogue.
    std::string SimulatedProductName();

    std::string Config(const std::string& key);
    bool SetConfig(const std::string& key, const std::string& value);

private:
    void Prepare();

    GlobalOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    bool terminal_;
    bool prepared_ = false;
    CatalogueContents catalogue_;
    std::unique_ptr<sim::Simulation> simulation_;
    std::shared_ptr<AckWatch> watch_;
    std::unique_ptr<link::DeviceManager> manager_;
    SettingsDatabase store_;
    std::unique_ptr<CliSessionEvents> events_;
    std::unique_ptr<session::DeviceSession> session_;
    MouseDescription description_;
};

}  // namespace whisker::cli
