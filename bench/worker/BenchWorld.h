#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "descriptions/ProductCatalogue.h"
#include "device_link/DeviceManager.h"
#include "session/DeviceSession.h"
#include "session/SessionEvents.h"
#include "sim/SimulatedTransport.h"
#include "storage/SettingsDatabase.h"
#include "worker/WatchedTransport.h"

// The device session as the window wires it for --simulate (default link timing, the
// catalogue's products simulated with no faults and no latency), over a WatchedTransport,
// in a private XDG home with the source tree's installation files.
//
// It sets the process's XDG variables and module folder, so only one world may exist at
// a time. Setup failures throw std::runtime_error saying what failed.
namespace whisker::bench {

// Which of the simulated products' USB devices are plugged in.
enum class Plugged {
    kAll,            // as the simulator starts: every cable and every receiver
    kReceiversOnly,  // the mice are reached over their receivers
    kNone,           // no device at all
};

struct WorldOptions {
    IdleWait idle_wait = IdleWait::kOnSignal;
    Plugged plugged = Plugged::kAll;
};

class BenchWorld {
public:
    explicit BenchWorld(const WorldOptions& options);
    ~BenchWorld();
    BenchWorld(const BenchWorld&) = delete;
    BenchWorld& operator=(const BenchWorld&) = delete;

    // Starts the worker and runs the program's first job on it, as the window does at
    // start-up; returns the worker's thread id.
    pid_t StartWorker();
    // Every report written or read on any product's cable or receiver costs `ms`.
    void SetLatency(int ms);
    // "Whisker M1 over its cable", or "no device".
    std::string ConnectedDevice();

    session::DeviceSession& Session() { return *session_; }
    sim::SimulatedTransport& Simulator() { return *sim_; }
    WriteLog& Writes() { return writes_; }

private:
    std::filesystem::path home_;
    CatalogueContents catalogue_;
    WriteLog writes_;
    std::shared_ptr<sim::SimulatedTransport> sim_;
    std::unique_ptr<link::DeviceManager> manager_;
    SettingsDatabase store_;
    session::SessionEventsHub events_;
    std::unique_ptr<session::DeviceSession> session_;
};

}  // namespace whisker::bench
