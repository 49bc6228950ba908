#include "cli/CliContext.h"

#include <algorithm>

#include "app/AppFolders.h"
#include "app/AppIdentity.h"
#include "app/AppRegistry.h"
#include "app/Language.h"
#include "cli/AckWatch.h"
#include "device_link/HidTrace.h"
#include "device_link/HidapiTransport.h"
#include "platform/Folders.h"
#include "session/DeviceJob.h"
#include "sim/Simulation.h"
#include "storage/ProductSelection.h"

namespace whisker::cli {

void CliSessionEvents::FirmwareProgress(int textId, int percent) {
    session::RecordingSessionEvents::FirmwareProgress(textId, percent);
    progress_.push_back(percent);
    if (!show_progress_) {
        return;
    }
    if (progress_bar_) {
        constexpr int kWidth = 40;
        const int filled = kWidth * std::clamp(percent, 0, 100) / 100;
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

CliContext::CliContext(GlobalOptions options, std::ostream& out, std::ostream& err, bool terminal)
    : options_(std::move(options)), out_(out), err_(err), terminal_(terminal) {}

CliContext::~CliContext() {
    // The session talks to the manager, the manager to the simulator: stop in that order.
    session_.reset();
    manager_.reset();
    watch_.reset();
    simulation_.reset();
}

void CliContext::Print(const std::string& text, const std::string& json) {
    out_ << (options_.json ? json : text) << "\n";
}

int CliContext::UsageError(const std::string& message) {
    err_ << "whiskerctl: " << message << "\n";
    return kExitUsage;
}

void CliContext::Prepare() {
    if (prepared_) {
        return;
    }
    prepared_ = true;
    const std::string module = platform::ModuleFolder();
    const CatalogueIdentity identity = ReadCatalogueIdentity(module);
    SetApplicationName(identity.applicationName.value_or(kDefaultApplicationName));
    SetSupportedLanguages(identity.languages);
    SelectLanguage();
    CreateDataFolders();
    ReadAppRegInt(kRegDeviceType);  // creates the application key, as the program's start does
    catalogue_ = ReadCatalogue(module);

    std::shared_ptr<link::HidTransport> transport;
    if (options_.simulate) {
        simulation_ = std::make_unique<sim::Simulation>(catalogue_.modes, options_.state_file);
        transport = simulation_->Transport();
    } else {
        transport = std::make_shared<link::HidapiTransport>();
    }
    // --trace-hid, else WHISKER_TRACE_HID, as for the graphical program.
    const std::optional<std::string> trace =
        options_.trace_hid.empty() ? link::HidTracePath({}) : std::optional<std::string>(options_.trace_hid);
    if (trace) {
        transport = link::WithHidTrace(transport, *trace);
    }
    watch_ = std::make_shared<AckWatch>(transport);
    manager_ = std::make_unique<link::DeviceManager>(watch_);
    events_ = std::make_unique<CliSessionEvents>(err_, terminal_);
    session::SessionOptions sessionOptions;
    sessionOptions.modes = catalogue_.modes;
    sessionOptions.transport = watch_;
    session_ = std::make_unique<session::DeviceSession>(*manager_, store_, *events_, sessionOptions);
}

void CliContext::ScanDevices() {
    Prepare();
    manager_->Rescan(catalogue_.modes);
}

int CliContext::OpenDevice() {
    Prepare();
    if (options_.product != 0) {
        if (ProductName(options_.product).empty()) {
            err_ << "whiskerctl: no product has device type " << options_.product << "\n";
            return kExitUsage;
        }
        SetStoredDeviceType(options_.product);
    }
    session_->RunJob(session::kJobInitialRead);
    const session::DeviceState state = session_->State();
    const bool wrongProduct = options_.product != 0 && state.device_type != options_.product;
    if (!state.device_present || wrongProduct) {
        if (options_.product != 0) {
            err_ << "whiskerctl: no " << ProductName(options_.product) << " is connected\n";
        } else {
            err_ << "whiskerctl: no mouse is connected\n";
        }
        return kExitNoDevice;
    }
    LoadMouseDescription(SelectedDescriptionPath(), description_);
    if (options_.after_open) {
        options_.after_open(*this);
    }
    return kExitOk;
}

bool CliContext::RunWrite(int job) {
    watch_->Begin();
    session_->RunJob(job);
    return watch_->AllAcknowledged();
}

int CliContext::WrittenByLastJob() const {
    return watch_ ? watch_->Written() : 0;
}

int CliContext::WriteOutcome(bool acknowledged) {
    if (acknowledged) {
        return kExitOk;
    }
    err_ << "whiskerctl: the mouse did not acknowledge; the setting is stored and goes to the mouse with the "
            "next write\n";
    return kExitNotAcknowledged;
}

std::string CliContext::ProductName(int deviceType) const {
    for (const ProductEntry& p : catalogue_.products) {
        if (p.device_type == deviceType) {
            return p.name;
        }
    }
    return std::string();
}

sim::SimulatedTransport* CliContext::Simulator() {
    Prepare();
    return simulation_ ? simulation_->Transport().get() : nullptr;
}

std::string CliContext::SimulatedProductName() {
    Prepare();
    int type = options_.product;
    if (type == 0 && session_) {
        type = session_->State().device_type;
    }
    if (type == 0) {
        type = GetStoredDeviceType();
    }
    const std::string name = ProductName(type);
    if (!name.empty()) {
        return name;
    }
    return catalogue_.products.empty() ? std::string() : catalogue_.products.front().name;
}

std::string CliContext::Config(const std::string& key) {
    std::string value;
    store_.GetConfigValue(Profile(), key, value);
    return value;
}

bool CliContext::SetConfig(const std::string& key, const std::string& value) {
    return store_.SetConfigValue(Profile(), key, value);
}

}  // namespace whisker::cli
