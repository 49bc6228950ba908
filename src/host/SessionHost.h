#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "descriptions/ProductCatalogue.h"
#include "device_link/DeviceManager.h"
#include "device_link/HidTransport.h"
#include "device_link/LinkTiming.h"
#include "platform/DeviceLock.h"
#include "session/DeviceSession.h"
#include "session/SessionEvents.h"
#include "storage/SettingsDatabase.h"

namespace whisker::sim {
class Simulation;
class SimulatedTransport;
}  // namespace whisker::sim

namespace whisker::link {
class HotplugMonitor;
}

// Everything a front end needs to talk to the mice, wired once for the window and the
// command line: the catalogue, the transport (hidapi or the simulator), the HID trace, the
// device manager, the settings store, the device session and its events.
namespace whisker::host {

// Which mice a process talks to: the real ones, or the simulator with its state file.
// Two processes may share a mouse only when their worlds are equal.
struct World {
    bool simulated = false;
    std::string state_file;  // absolute; empty for a simulation kept in memory only

    bool operator==(const World& other) const {
        return simulated == other.simulated && state_file == other.state_file;
    }
    // The world of --simulate[=STATE_FILE]; a relative state file is taken from the
    // process's working folder.
    static World Of(bool simulate, const std::string& stateFile);
    // "the real mice", "the simulated mice of /path/state.json", "the simulated mice"
    std::string Describe() const;
    // As one word for a request: "real", "sim", "sim:/path/state.json"; and back.
    std::string Encode() const;
    static std::optional<World> Decode(const std::string& text);
};

// Why `path` cannot be the simulator's state file ("" when it can): its folder is missing
// or not a folder, or the path names a folder, a pipe or a device. The state is read at
// the start and written at the end, so a path that cannot hold it is refused at once.
std::string SimulationStateFileProblem(const std::string& path);

struct HostOptions {
    bool simulate = false;
    std::string state_file;  // with simulate; relative paths are taken from the working folder
    std::string trace_hid;   // empty: WHISKER_TRACE_HID when set, else no trace
    // Run the device worker (the window); without it jobs run on the caller's thread.
    bool start_worker = false;
    // Watch plug events (udev, or the simulator's own) and queue the jobs they ask for.
    bool watch_hotplug = false;
    // Waits of the device link; tests shorten them.
    std::optional<link::LinkTiming> timing;
    // One owner per mouse across processes: the host holds its world's lock (the real
    // mice, or a simulator's state file) from before the simulator's state is read until
    // after it is written back, waiting this long for another process to let go.
    int owner_wait_ms = 30000;
    // Called once when that wait begins, with the world's description.
    std::function<void(const std::string& world)> on_owner_wait;
};

class SessionHost {
public:
    // Reads the catalogue of the installation's files and builds everything; the worker
    // (with start_worker) runs from Start.
    explicit SessionHost(HostOptions options);
    ~SessionHost();  // stops the worker first, then the rest in reverse order
    SessionHost(const SessionHost&) = delete;
    SessionHost& operator=(const SessionHost&) = delete;

    // The steps every front end runs before a host is made, unless the program's start-up
    // did them already (RunApplication): the application's identity from the catalogue,
    // the interface language, the data folders.
    static void PrepareProcess();

    // Starts the worker (with start_worker) and the plug watch, and queues the first read.
    void Start();

    const World& GetWorld() const { return world_; }
    // False when another process kept the mouse past the wait; the host then works on a
    // simulation kept in memory (or the real mice unguarded) and OwnerError says why.
    bool OwnsMouse() const { return ownerError_.empty(); }
    const std::string& OwnerError() const { return ownerError_; }
    const CatalogueContents& Catalogue() const { return catalogue_; }
    session::DeviceSession& Session() { return *session_; }
    session::SessionEventsHub& Events() { return events_; }
    link::DeviceManager& Manager() { return *manager_; }
    SettingsDatabase& Store() { return store_; }
    // The simulator, or null for the real mice.
    sim::SimulatedTransport* Simulator();
    // Writes the simulator's state file now (it is written at the end anyway); false
    // without a simulator or when the file could not be written. The first failure is told
    // through the events' store notice (the window's message, whiskerctl's error stream),
    // once for the host, as a store that cannot be written is.
    bool SaveSimulation();
    // Why the simulated mice would not keep their changes: the last write of the state file
    // failed. Empty when it succeeded or none failed yet.
    std::string SimulationNotKept() const;
    // Where a simulator state file that could not be read was moved; empty otherwise.
    std::string SimulationStateMovedAside() const;
    std::string ProductName(int deviceType) const;

    // The computer woke from sleep (any thread): a mouse may have lost what it held while
    // its power was off, so the active profile is written to the open mouse, as when a
    // mouse connects, while the preference "apply-on-connect" is on.
    void OnComputerResumed();

private:
    void WatchPlugEvents();

    void TakeOwnership();

    HostOptions options_;
    World world_;
    // Declared before everything it guards, so it is released after the simulator has
    // written its state.
    platform::DeviceLock ownerLock_;
    std::string ownerError_;
    CatalogueContents catalogue_;
    std::unique_ptr<sim::Simulation> simulation_;
    std::shared_ptr<link::HidTransport> transport_;
    std::unique_ptr<link::DeviceManager> manager_;
    SettingsDatabase store_;
    session::SessionEventsHub events_;
    std::unique_ptr<session::DeviceSession> session_;
    std::unique_ptr<link::HotplugMonitor> hotplug_;
    // Saves come from the worker (after a write the mouse acknowledged) and from commands.
    mutable std::mutex simulationMutex_;
    std::string simulationNotKept_;
    bool simulationNotKeptTold_ = false;
};

}  // namespace whisker::host
