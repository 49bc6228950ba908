/*
 * Holds one whiskerctl command's state: output streams, global options, and a session host that is
 * either shared from a running window or created and owned on first use. OpenDevice must run
 * first: it selects the product, runs the initial read, stops on store failures or lost settings,
 * and caches the description. StoreForMouse stores a change and marks it pending in one
 * transaction. RunWrite sends it, and WriteOutcome and ActionOutcome map results to exit codes.
 * CliSessionEvents listens to the host, draws progress and records notices so the same text is not
 * printed twice.
 */
#include "commandline/CliContext.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/AppRegistry.h"
#include "platform/Folders.h"
#include "platform/Utf8.h"
#include "session/DeviceJob.h"
#include "sim/SimulatedTransport.h"
#include "storage/ProductSelection.h"
#include "storage/SQLiteAutoTransaction.h"

namespace whisker::commandline {

void CliSessionEvents::Progress(int textId, int percent) {
    // The event is passed to the recording base first, so it is kept even when nothing is drawn.
    session::RecordingSessionEvents::Progress(textId, percent);
    if (!showProgress_) {
        return;
    }
    if (progressBar_) {
        constexpr int kWidth = 40;
        // A 40-column bar: 55% fills 22 columns with '#' and 18 with spaces. '\r' redraws the line
        // in place, and 100% ends it with a newline.
        const int filled = kWidth * std::clamp(percent, 0, 100) / 100;
        err_ << "\r[" << std::string(static_cast<size_t>(filled), '#')
             << std::string(static_cast<size_t>(kWidth - filled), ' ') << "] " << percent << "%"
             << std::flush;
        if (percent >= 100) {
            err_ << "\n";
        }
    } else {
        // A log or a pipe gets one line per tenth of the way, not one per frame.
        const int tenth = std::clamp(percent, 0, 100) / 10;
        // The stored tenth only grows, since exchange writes the larger of old and new. E.g. 37%
        // after 29% prints "progress 30%" once, and a later 35% prints nothing.
        if (tenth > lastTenth_.exchange(std::max(tenth, lastTenth_.load()))) {
            err_ << "progress " << tenth * 10 << "%\n";
        }
    }
}

void CliSessionEvents::MacroRefused(int keyIndex, int macroId, int events) {
    session::RecordingSessionEvents::MacroRefused(keyIndex, macroId, events);
    // Counts refusals over the whole command, besides printing each one.
    ++refused_;
    err_ << "whiskerctl: macro " << macroId << " (" << events
         << " events) is longer than the mouse can hold; it was not sent to button " << keyIndex << "\n";
}

// Escapes newlines, tabs and every byte IsControlByte flags (as \xNN in lowercase hex), so a
// stored or typed text prints on one line.
std::string Printable(const std::string& text) {
    std::string shown;
    for (const unsigned char ch : text) {
        if (ch == '\n') {
            shown += "\\n";
        } else if (ch == '\t') {
            shown += "\\t";
        } else if (platform::IsControlByte(ch)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(ch));
            shown += hex;
        } else {
            shown += static_cast<char>(ch);
        }
    }
    return shown;
}

void CliSessionEvents::StoreNotice(const std::string& text, bool settingsLost) {
    session::RecordingSessionEvents::StoreNotice(text, settingsLost);
    if (settingsLost) {
        // Sticky: once any notice reports lost settings, OpenDevice stops the command.
        settingsLost_ = true;
    }
    {
        // Told reads this list under the same mutex.
        std::lock_guard<std::mutex> lock(toldMutex_);
        told_.push_back(text);
    }
    err_ << "whiskerctl: " << Printable(text) << "\n";
}

bool CliSessionEvents::Told(const std::string& notice) const {
    std::lock_guard<std::mutex> lock(toldMutex_);
    return std::find(told_.begin(), told_.end(), notice) != told_.end();
}

CliContext::CliContext(GlobalOptions options, std::ostream& out, std::ostream& err, bool terminal,
                       host::SessionHost* shared)
    : options_(std::move(options)),
      out_(out),
      err_(err),
      terminal_(terminal),
      shared_(shared),
      events_(std::make_unique<CliSessionEvents>(err, terminal)) {
    // A shared host's events reach this command's listener as well; the destructor removes it
    // again.
    if (shared_ != nullptr) {
        shared_->Events().AddListener(events_.get());
    }
}

CliContext::~CliContext() {
    if (shared_ != nullptr) {
        shared_->Events().RemoveListener(events_.get());
    }
    // The owned host is released first. The stored product is then compared with the one
    // remembered at open and restored if a job changed it. With a shared host this is skipped.
    own_.reset();
    // A job of the command may have selected the product that was there.
    if (shared_ == nullptr && remembered_ != 0 && GetStoredDeviceType() != remembered_) {
        SetStoredDeviceType(remembered_);
    }
}

void CliContext::Print(const std::string& text, const std::string& json) {
    out_ << (options_.json ? json : text) << "\n";
}

int CliContext::UsageError(const std::string& message) {
    // The message often quotes what the user gave: escaped like every stored text.
    err_ << "whiskerctl: " << Printable(message) << "\n";
    return kExitUsage;
}

// A shared host is returned as is. Otherwise the owned host is created on first use, and one that
// cannot own the mouse throws MouseBusy before a listener is attached.
host::SessionHost& CliContext::Host() {
    if (shared_ != nullptr) {
        return *shared_;
    }
    if (!own_) {
        // RunWhiskerctl prepared the process (identity, language, folders) already.
        host::HostOptions hostOptions;
        hostOptions.simulate = options_.simulate;
        hostOptions.state_file = Path(options_.state_file);
        hostOptions.trace_hid = options_.trace_hid;
        hostOptions.on_owner_wait = [this](const std::string& world) {
            err_ << "whiskerctl: waiting for another Whisker process to finish with " << world << "\n"
                 << std::flush;
        };
        auto host = std::make_unique<host::SessionHost>(hostOptions);
        if (!host->OwnsMouse()) {
            throw MouseBusy(host->OwnerError() + "; nothing was changed, try again");
        }
        own_ = std::move(host);
        own_->Events().AddListener(events_.get());
        if (const std::string kept = own_->SimulationStateMovedAside(); !kept.empty()) {
            err_ << "whiskerctl: the simulator's state file " << hostOptions.state_file
                 << " could not be read; it was kept as " << kept << " and the simulated mice start afresh\n";
        }
    }
    return *own_;
}

std::string CliContext::Path(const std::string& given) const {
    // An empty path, an absolute path or an empty working folder leaves the path as given;
    // anything else is taken relative to the working folder.
    if (given.empty() || options_.working_folder.empty() || std::filesystem::path(given).is_absolute()) {
        return given;
    }
    return (std::filesystem::path(options_.working_folder) / given).string();
}

void CliContext::ScanDevices() {
    if (Served()) {
        return;  // the window's list is current: its worker rescans on every plug event
    }
    Manager().Rescan(Catalogue().modes);
}

int CliContext::OpenDevice() {
    if (options_.product != 0 && ProductName(options_.product).empty()) {
        err_ << "whiskerctl: no product has device type " << options_.product << "\n";
        return kExitUsage;
    }
    const session::DeviceState before = Session().State();
    // A window's session that already has the wanted mouse is used as is; otherwise the initial
    // read runs.
    const bool alreadyOpen = Served() && before.device_present &&
                             (options_.product == 0 || before.device_type == options_.product);
    if (!alreadyOpen) {
        if (options_.product != 0) {
            SetStoredDeviceType(options_.product);
        }
        // Remembered after --product is applied, so it can be compared with the product the read
        // actually found.
        remembered_ = GetStoredDeviceType();
        const session::JobResult read = Session().Execute(session::JobRequest::Of(session::kJobInitialRead));
        if (read.failure == session::JobFailure::kStore) {
            err_ << "whiskerctl: " << read.detail << "\n";
            return kExitStore;
        }
        if (StoreFailed()) {
            return StoreError();
        }
        if (events_->SettingsLost()) {
            // The defaults that came back are not the user's: nothing goes to the mouse
            // until the user has looked at them.
            err_ << "whiskerctl: check the settings and run the command again; nothing was changed on "
                    "the mouse\n";
            return kExitStore;
        }
    }
    const session::DeviceState state = Session().State();
    // The read may have switched to another connected product. The stored choice is put back so
    // that only --product changes it.
    if (!Served() && remembered_ != 0 && state.device_present && state.device_type != remembered_) {
        // The session took the product that is there; the user's choice stays for the
        // next command (only --product changes it).
        err_ << "whiskerctl: " << ProductName(remembered_) << " is not connected; using "
             << ProductName(state.device_type) << " (--product " << state.device_type << ")\n";
        SetStoredDeviceType(remembered_);
    }
    // With --product given, any other connected mouse counts as none.
    const bool wrongProduct = options_.product != 0 && state.device_type != options_.product;
    if (!state.device_present || wrongProduct) {
        if (!state.access_problem.empty()) {
            // Plugged in, but the kernel keeps it from this user: say how to fix that.
            err_ << "whiskerctl: " << state.access_problem << "\n";
        } else if (options_.product != 0) {
            err_ << "whiskerctl: no " << ProductName(options_.product) << " is connected\n";
        } else {
            err_ << "whiskerctl: no mouse is connected\n";
        }
        return kExitNoDevice;
    }
    if (!Store().IsOpened()) {
        // Nothing could be read or kept: never go on with made-up values.
        const std::string why =
            storeCheck_.Failed() ? storeCheck_.What() : "the settings database is not open";
        err_ << "whiskerctl: " << why << "\n";
        return kExitStore;
    }
    description_ = Session().Description();
    // The test hook runs only after a successful open.
    if (options_.after_open) {
        options_.after_open(*this);
    }
    return kExitOk;
}

bool CliContext::StoreForMouse(session::DeviceJob job, const std::function<void()>& change) {
    // If the check sees a failure before commit, the change and its pending marks are rolled back
    // together.
    const StoreCheck check;
    {
        StoreLock lock(Store());
        SQLiteAutoTransaction transaction(&Store());
        change();
        // Each part the job sends is marked pending in the same transaction as the change itself.
        for (const int part : session::PendingPartsOf(job)) {
            Store().MarkPendingWrite(part);
        }
        if (check.Failed()) {
            transaction.Rollback();
            return false;
        }
        if (!transaction.End()) {
            return false;
        }
    }
    // Reached only after the transaction committed.
    session::KillPoint("stored");
    return true;
}

session::JobResult CliContext::RunWrite(session::JobRequest request) {
    // After a store failure, writes are refused as store failures, so the mouse is not sent values
    // the profile could not keep.
    if (StoreFailed()) {
        session::JobResult refused;
        refused.job = request.job;
        refused.failure = session::JobFailure::kStore;
        refused.detail = storeCheck_.What();
        return refused;
    }
    return Session().Execute(std::move(request));
}

std::optional<session::JobResult> CliContext::Send(const session::JobRequest& request, uint64_t& ticket) {
    // Runs synchronously, so no ticket is issued.
    ticket = 0;
    return RunWrite(request);
}

int CliContext::StoreError() {
    err_ << "whiskerctl: " << storeCheck_.What() << "; nothing was changed on the mouse\n";
    return kExitStore;
}

int CliContext::WriteOutcome(const session::JobResult& result) {
    if (result.Succeeded()) {
        return kExitOk;
    }
    if (result.failure == session::JobFailure::kStore) {
        err_ << "whiskerctl: " << result.detail << "; nothing was changed on the mouse\n";
        return kExitStore;
    }
    // Any other failure: the value stays stored in the profile, and the message says it is sent
    // first at the next open.
    err_ << "whiskerctl: the mouse did not acknowledge (" << result.Describe()
         << "); the value is stored in the profile, but the mouse may still use the old one: check the "
            "connection; it is sent first the next time the mouse is opened\n";
    return kExitNotAcknowledged;
}

int CliContext::ActionOutcome(const actions::ActionResult& result) {
    // A failed job takes precedence over the action's own failure code.
    if (const session::JobResult* failed = result.FailedJob()) {
        return WriteOutcome(*failed);
    }
    switch (result.failure.Code()) {
        case ErrorCode::kNone:
            return kExitOk;
        case ErrorCode::kStore:
            err_ << "whiskerctl: " << Printable(result.failure.Message())
                 << "; nothing was changed on the mouse\n";
            return kExitStore;
        default:
            // Any other failure is reported as a usage error.
            return UsageError(result.failure.Message());
    }
}

sim::SimulatedTransport* CliContext::Simulator() {
    return Host().Simulator();
}

std::string CliContext::SimulatedProductName() {
    // Tries --product first, then the connected type, then the stored type, then the catalogue's
    // first product. The name is empty if the catalogue has none.
    int type = options_.product;
    if (type == 0) {
        type = Session().State().device_type;
    }
    if (type == 0) {
        type = GetStoredDeviceType();
    }
    std::string name = ProductName(type);
    if (!name.empty()) {
        return name;
    }
    return Catalogue().products.empty() ? std::string() : Catalogue().products.front().name;
}

int CliContext::KeepSimulationState(int exitCode) {
    host::SessionHost* host = own_ ? own_.get() : shared_;
    // With no host or outside simulation there is nothing to keep.
    if (host == nullptr || !options_.simulate) {
        return exitCode;
    }
    // Run on its own, whiskerctl writes the state now. A window writes it whenever the mouse
    // acknowledged a write: its last attempt tells, and one that failed is tried again, in
    // case the folder can be written again.
    if (own_ || !host->SimulationNotKept().empty()) {
        (void)host->SaveSimulation();
    }
    // Checked after the save attempt. A problem still left turns a successful exit into
    // kExitStore, and its text is printed only if no notice already told it.
    const std::string problem = host->SimulationNotKept();
    if (problem.empty()) {
        return exitCode;
    }
    if (!events_->Told(problem)) {
        err_ << "whiskerctl: " << Printable(problem) << "\n";
    }
    return exitCode == kExitOk ? kExitStore : exitCode;
}

std::string CliContext::Config(const std::string& key) {
    std::string value;
    Store().GetConfigValue(Profile(), key, value);
    return value;
}

bool CliContext::SetConfig(const std::string& key, const std::string& value) {
    return Store().SetConfigValue(Profile(), key, value).Ok();
}

}  // namespace whisker::commandline
