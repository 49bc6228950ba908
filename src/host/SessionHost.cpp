#include "host/SessionHost.h"

#include <filesystem>
#include <utility>

#include <sys/stat.h>

#include "app/AppIdentity.h"
#include "app/AppRegistry.h"
#include "app/Startup.h"
#include "device_link/ConfigInterface.h"
#include "device_link/DeviceChange.h"
#include "device_link/HidTrace.h"
#include "device_link/HidapiTransport.h"
#include "device_link/HotplugMonitor.h"
#include "platform/Folders.h"
#include "platform/TraceLog.h"
#include "settings/Preferences.h"
#include "sim/Simulation.h"

namespace whisker::host {

namespace {

constexpr const char* kRealWord = "real";
constexpr const char* kSimWord = "sim";

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) {
        return path;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return path;
    }
    // The same file named two ways is one world: resolve what exists of the path.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal().string() : canonical.string();
}

}  // namespace

World World::Of(bool simulate, const std::string& stateFile) {
    return World{simulate, simulate ? AbsolutePath(stateFile) : std::string()};
}

std::string World::Describe() const {
    if (!simulated) {
        return "the real mice";
    }
    return state_file.empty() ? "the simulated mice" : "the simulated mice of " + state_file;
}

std::string World::Encode() const {
    if (!simulated) {
        return kRealWord;
    }
    return state_file.empty() ? std::string(kSimWord) : std::string(kSimWord) + ":" + state_file;
}

std::optional<World> World::Decode(const std::string& text) {
    if (text == kRealWord) {
        return World{};
    }
    if (text == kSimWord) {
        return World{true, {}};
    }
    const std::string prefix = std::string(kSimWord) + ":";
    if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0) {
        return World{true, text.substr(prefix.size())};
    }
    return std::nullopt;
}

std::string SimulationStateFileProblem(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    const std::string shown = "the simulator's state file '" + path + "'";
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return shown + " is a folder; --simulate=FILE takes a file";
        }
        return S_ISREG(info.st_mode) ? std::string() : shown + " is not a regular file";
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (!platform::IsDirectory(folder)) {
        return shown + " cannot be made: its folder '" + folder + "' does not exist";
    }
    return {};
}

void SessionHost::PrepareProcess() {
    // The window's own start-up steps, without the single instance.
    ReadIdentity();
    PrepareRun();
    ReadAppRegInt(kRegDeviceType);  // creates the application key, as the program's start does
}

void SessionHost::TakeOwnership() {
    if (world_.simulated && world_.state_file.empty()) {
        return;  // a simulation of this process only
    }
    const std::string key = world_.simulated ? "sim:" + world_.state_file : std::string("real");
    const std::string path = platform::DeviceLock::PathFor(platform::RuntimeFolder(), ApplicationName(), key);
    const std::string described = world_.Describe();
    auto announce = [this, &described] {
        TraceLog(2, "waiting for another process to finish with %s", described.c_str());
        if (options_.on_owner_wait) {
            options_.on_owner_wait(described);
        }
    };
    Status taken = ownerLock_.Acquire(path, options_.owner_wait_ms, announce);
    if (!taken) {
        ownerError_ = taken.Prefix(described).Message();
        TraceLog(2, "%s", ownerError_.c_str());
    }
}

SessionHost::SessionHost(HostOptions options) : options_(std::move(options)) {
    world_ = World::Of(options_.simulate, options_.state_file);
    TakeOwnership();
    catalogue_ = ReadCatalogue(platform::ModuleFolder());
    if (world_.simulated) {
        // Without the lock the state file is neither read nor written: another process
        // has it, and its changes must not be overwritten.
        simulation_ = std::make_unique<sim::Simulation>(
            catalogue_.modes, OwnsMouse() ? world_.state_file : std::string(), platform::ModuleFolder());
        transport_ = simulation_->Transport();
    } else {
        transport_ = std::make_shared<link::HidapiTransport>();
    }
    // --trace-hid, else WHISKER_TRACE_HID.
    const std::optional<std::string> trace =
        options_.trace_hid.empty() ? link::HidTracePath({}) : std::optional<std::string>(options_.trace_hid);
    if (trace) {
        transport_ = link::WithHidTrace(transport_, *trace);
    }
    manager_ = options_.timing ? std::make_unique<link::DeviceManager>(transport_, *options_.timing)
                               : std::make_unique<link::DeviceManager>(transport_);
    session::SessionOptions sessionOptions;
    sessionOptions.modes = catalogue_.modes;
    sessionOptions.transport = transport_;
    if (options_.watch_hotplug) {
        // A host that sees mice connect (the window's) writes the active profile to each one
        // that does, while the preference is on; it is read at each connection, so a change
        // counts from the next one. A command run on its own cannot tell a mouse that has
        // just been plugged in from one in use since its last run, and writing at every run
        // would undo what was changed on the mouse itself meanwhile (its DPI button): it
        // reads the mouse as before.
        sessionOptions.apply_on_connect = [] {
            return settings::ReadPreference(settings::PreferenceId::kApplyOnConnect);
        };
    }
    if (simulation_) {
        // The simulated mouse keeps what it acknowledged in its state file, as a real one
        // keeps it in its memory: saved before the store forgets that it was owed.
        sessionOptions.keep_mouse_state = [this] { SaveSimulation(); };
    }
    session_ = std::make_unique<session::DeviceSession>(*manager_, store_, events_, sessionOptions);
}

SessionHost::~SessionHost() {
    // Plug events post jobs: stop them first, then the worker, which uses everything else.
    if (hotplug_) {
        hotplug_->Stop();
    }
    if (Simulator() != nullptr) {
        Simulator()->SetDeviceChangeListener(nullptr);
    }
    session_->Stop();
    session_.reset();
    manager_.reset();
    transport_.reset();
    simulation_.reset();  // saves the state file
}

void SessionHost::Start() {
    if (options_.watch_hotplug) {
        WatchPlugEvents();
    }
    if (options_.start_worker) {
        session_->Start();
        session_->PostDeviceJob(session::kJobInitialRead);
    }
}

void SessionHost::WatchPlugEvents() {
    auto matcher = std::make_shared<link::DeviceChangeMatcher>(
        catalogue_.modes, [transport = transport_](const std::string& node) {
            return link::IsConfigInterface(*transport, node);
        });
    // Called on the monitor's (or the simulator's) thread: the session queues the job.
    auto onChange = [this, matcher](const link::DeviceChangeEvent& event) {
        session_->UpdateUSBDevice(event, *matcher);
    };
    if (sim::SimulatedTransport* simulated = Simulator()) {
        simulated->SetDeviceChangeListener(onChange);
        return;
    }
    hotplug_ = std::make_unique<link::HotplugMonitor>();
    if (!hotplug_->Start(onChange)) {
        TraceLog(2, "plug events are not available; replugged mice are found at the next start");
    }
}

sim::SimulatedTransport* SessionHost::Simulator() {
    return simulation_ ? simulation_->Transport().get() : nullptr;
}

std::string SessionHost::SimulationStateMovedAside() const {
    return simulation_ ? simulation_->MovedAside() : std::string();
}

bool SessionHost::SaveSimulation() {
    if (!simulation_) {
        return false;
    }
    const bool saved = simulation_->Save();
    std::string notice;
    {
        std::lock_guard<std::mutex> lock(simulationMutex_);
        simulationNotKept_.clear();
        if (!saved) {
            simulationNotKept_ = "the simulator's state could not be written to " + world_.state_file +
                                 " (check the free space and the permissions of its folder); the "
                                 "simulated mice will not keep their changes";
            if (!std::exchange(simulationNotKeptTold_, true)) {
                notice = simulationNotKept_;
            }
        }
    }
    if (!notice.empty()) {
        TraceLog(2, "%s", notice.c_str());
        events_.StoreNotice(notice, false);
    }
    return saved;
}

std::string SessionHost::SimulationNotKept() const {
    std::lock_guard<std::mutex> lock(simulationMutex_);
    return simulationNotKept_;
}

std::string SessionHost::ProductName(int deviceType) const {
    for (const ProductEntry& p : catalogue_.products) {
        if (p.device_type == deviceType) {
            return p.name;
        }
    }
    return std::string();
}

void SessionHost::OnComputerResumed() {
    TraceLog(1, "the computer resumed");
    // Only a host that applies on connect does so here too; a worker is needed to post to.
    if (!options_.watch_hotplug || !options_.start_worker ||
        !settings::ReadPreference(settings::PreferenceId::kApplyOnConnect)) {
        return;
    }
    if (!session_->State().device_open) {
        return;  // the mouse that comes back is written when it connects
    }
    session_->PostJob(session::JobRequest::Of(session::kJobWriteProfile));
}

}  // namespace whisker::host
