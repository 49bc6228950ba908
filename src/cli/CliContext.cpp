/*
 * Gives each command-line command one context: text or JSON output, error messages with exit
 * codes, and a session host. The host is either shared with the running window or created on first
 * use. Events from whichever host is used go to a CliSessionEvents listener, which records them
 * and prints progress and refused macros to the error stream. OpenDevice fills description_ once a
 * mouse is present. Writes go through RunWrite, and WriteOutcome maps their result to an exit
 * code.
 */
#include "cli/CliContext.h"

#include <algorithm>
#include <filesystem>

#include "app/AppRegistry.h"
#include "platform/Folders.h"
#include "session/DeviceJob.h"
#include "sim/SimulatedTransport.h"
#include "storage/ProductSelection.h"

namespace whisker::cli {

void CliSessionEvents::Progress(int textId, int percent) {
    // The base records every update first, so events are kept even when nothing is printed.
    session::RecordingSessionEvents::Progress(textId, percent);
    if (!show_progress_) {
        return;
    }
    if (progress_bar_) {
        constexpr int kWidth = 40;
        // Example: percent 37 fills 40*37/100 = 14 cells. A value outside 0..100 is clamped for
        // the bar but printed as given.
        const int filled = kWidth * std::clamp(percent, 0, 100) / 100;
        // The carriage return redraws the same line; the newline at 100 leaves the finished bar in
        // place.
        err_ << "\r[" << std::string(static_cast<size_t>(filled), '#')
             << std::string(static_cast<size_t>(kWidth - filled), ' ') << "] " << percent << "%"
             << std::flush;
        if (percent >= 100) {
            err_ << "\n";
        }
    } else {
        err_ << "progress " << percent << "%\n";
    }
}

void CliSessionEvents::MacroRefused(int keyIndex, int macroId, int events) {
    session::RecordingSessionEvents::MacroRefused(keyIndex, macroId, events);
    ++refused_;
    err_ << "whiskerctl: macro " << macroId << " (" << events
         << " events) is longer than the mouse can hold; it was not sent to button " << keyIndex << "\n";
}

CliContext::CliContext(GlobalOptions options, std::ostream& out, std::ostream& err, bool terminal,
                       host::SessionHost* shared)
    : options_(std::move(options)),
      out_(out),
      err_(err),
      terminal_(terminal),
      shared_(shared),
      events_(std::make_unique<CliSessionEvents>(err, terminal)) {
    // A shared host already exists, so the listener is added now; an own host gets it when Host
    // creates that host.
    if (shared_ != nullptr) {
        shared_->Events().AddListener(events_.get());
    }
}

CliContext::~CliContext() {
    if (shared_ != nullptr) {
        shared_->Events().RemoveListener(events_.get());
    }
    // Destroys the own host while events_, the listener it was given, is still alive, whatever the
    // member order.
    own_.reset();
}

void CliContext::Print(const std::string& text, const std::string& json) {
    out_ << (options_.json ? json : text) << "\n";
}

int CliContext::UsageError(const std::string& message) {
    err_ << "whiskerctl: " << message << "\n";
    return kExitUsage;
}

host::SessionHost& CliContext::Host() {
    // A served context always uses the window's host, so the command's simulate, state_file and
    // trace_hid options have no effect there.
    if (shared_ != nullptr) {
        return *shared_;
    }
    if (!own_) {
        // RunWhiskerctl prepared the process (identity, language, folders) already.
        host::HostOptions hostOptions;
        hostOptions.simulate = options_.simulate;
        hostOptions.state_file = Path(options_.state_file);
        hostOptions.trace_hid = options_.trace_hid;
        own_ = std::make_unique<host::SessionHost>(hostOptions);
        own_->Events().AddListener(events_.get());
    }
    return *own_;
}

std::string CliContext::Path(const std::string& given) const {
    // Empty or absolute paths, and any path when no working folder is set, are returned unchanged.
    // Example: folder /home/u with a.json gives /home/u/a.json.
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
    // A device type unknown to the catalogue is a usage error, found before anything is stored or
    // opened.
    if (options_.product != 0 && ProductName(options_.product).empty()) {
        err_ << "whiskerctl: no product has device type " << options_.product << "\n";
        return kExitUsage;
    }
    const session::DeviceState before = Session().State();
    // When served and a device of the wanted type is present, the initial read is skipped and the
    // window's state is reused.
    const bool alreadyOpen = Served() && before.device_present &&
                             (options_.product == 0 || before.device_type == options_.product);
    if (!alreadyOpen) {
        if (options_.product != 0) {
            // The wanted type is stored before the initial read, and it stays stored after the
            // command.
            SetStoredDeviceType(options_.product);
        }
        Session().Execute(session::JobRequest::Of(session::kJobInitialRead));
    }
    const session::DeviceState state = Session().State();
    // Checked again after the read, because a different product may be the one present.
    const bool wrongProduct = options_.product != 0 && state.device_type != options_.product;
    if (!state.device_present || wrongProduct) {
        if (options_.product != 0) {
            err_ << "whiskerctl: no " << ProductName(options_.product) << " is connected\n";
        } else {
            err_ << "whiskerctl: no mouse is connected\n";
        }
        return kExitNoDevice;
    }
    description_ = Session().Description();
    // after_open runs only after a device is present and description_ is set.
    if (options_.after_open) {
        options_.after_open(*this);
    }
    return kExitOk;
}

session::JobResult CliContext::RunWrite(session::JobRequest request) {
    return Session().Execute(std::move(request));
}

int CliContext::WriteOutcome(const session::JobResult& result) {
    // Every failure, of whatever kind, maps to kExitNotAcknowledged.
    if (result.Succeeded()) {
        return kExitOk;
    }
    err_ << "whiskerctl: the mouse did not acknowledge (" << result.Describe()
         << "); the value is stored in the profile, but the mouse may still use the old one: check the "
            "connection and set it again\n";
    return kExitNotAcknowledged;
}

sim::SimulatedTransport* CliContext::Simulator() {
    return Host().Simulator();
}

std::string CliContext::SimulatedProductName() {
    // The type is taken from --product, then from the session's present device, then from the
    // stored type. If that type has no name, the first catalogued product is used, or an empty
    // name when the catalogue lists none.
    int type = options_.product;
    if (type == 0) {
        type = Session().State().device_type;
    }
    if (type == 0) {
        type = GetStoredDeviceType();
    }
    const std::string name = ProductName(type);
    if (!name.empty()) {
        return name;
    }
    return Catalogue().products.empty() ? std::string() : Catalogue().products.front().name;
}

std::string CliContext::Config(const std::string& key) {
    std::string value;
    // The call's result is not checked; value starts empty, so a missing key reads as "".
    Store().GetConfigValue(Profile(), key, value);
    return value;
}

bool CliContext::SetConfig(const std::string& key, const std::string& value) {
    return Store().SetConfigValue(Profile(), key, value);
}

}  // namespace whisker::cli
