/*
 * Builds a whole bench session in a fresh private home: the XDG variables point into that home,
 * the module folder is overridden to the bench share folder, and the catalogue read from there
 * decides which products the simulator offers. The simulator sits behind a WatchedTransport that
 * logs writes into `writes_`, with a device manager and a device session on top. The destructor
 * undoes this in reverse order: it stops the session before the manager goes, then closes the
 * store, clears the override and deletes the home. StartWorker finds the worker's thread id by
 * comparing the process's threads before and after the session starts.
 */
#include "worker/BenchWorld.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "host/SessionHost.h"
#include "platform/Folders.h"
#include "sim/Simulation.h"
#include "worker/WorkerThread.h"

namespace whisker::bench {

namespace fs = std::filesystem;

namespace {

// A fresh home per world: nothing of an earlier world (its store, its registry) leaks
// into the next one's figures.
fs::path MakeHome() {
    // Counts worlds within this process so each gets its own folder: pid 4242's third world lives
    // in whisker-session-bench-4242-3.
    static int worlds = 0;
    const fs::path home = fs::temp_directory_path() / ("whisker-session-bench-" + std::to_string(::getpid()) +
                                                       "-" + std::to_string(++worlds));
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const fs::path folder = home / variable;
        // The runtime folder must be private to its owner under the XDG base directory rules, so
        // all three folders are set to 0700 before their variable is exported.
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        ::setenv(variable, folder.c_str(), 1);
    }
    return home;
}

}  // namespace

BenchWorld::BenchWorld(const WorldOptions& options) : home_(MakeHome()) {
    // Set before anything reads ModuleFolder(), which the catalogue read just below depends on.
    platform::SetModuleFolderOverride(std::string(WHISKER_BENCH_SHARE_DIR) + "/");
    host::SessionHost::PrepareProcess();
    catalogue_ = ReadCatalogue(platform::ModuleFolder());
    if (catalogue_.modes.empty()) {
        throw std::runtime_error("the catalogue in " + platform::ModuleFolder() + " lists no products");
    }
    sim_ = std::make_shared<sim::SimulatedTransport>(sim::DemoProducts(catalogue_.modes));
    for (const std::string& product : sim_->ProductNames()) {
        // kReceiversOnly unplugs only the cable, kNone unplugs the receiver too, and kAll leaves
        // both plugged.
        if (options.plugged != Plugged::kAll) {
            sim_->Unplug(product, sim::Connection::kCable);
        }
        if (options.plugged == Plugged::kNone) {
            sim_->Unplug(product, sim::Connection::kReceiver);
        }
    }
    // Wired as the host wires the simulator, with the watch where the trace would sit.
    const auto transport = std::make_shared<WatchedTransport>(sim_, writes_, options.idle_wait);
    manager_ = std::make_unique<link::DeviceManager>(transport);
    session::SessionOptions sessionOptions;
    sessionOptions.modes = catalogue_.modes;
    sessionOptions.transport = transport;
    session_ = std::make_unique<session::DeviceSession>(*manager_, store_, events_, sessionOptions);
}

BenchWorld::~BenchWorld() {
    // The worker is stopped first, because it still uses the manager and store that are torn down
    // after it.
    session_->Stop();
    session_.reset();
    manager_.reset();
    store_.CloseProductDatabase();
    platform::SetModuleFolderOverride(std::nullopt);
    std::error_code ignored;
    fs::remove_all(home_, ignored);
}

pid_t BenchWorld::StartWorker() {
    // A runtime may start a helper thread along with the process's first thread (the
    // thread sanitizer does): one thread started and joined here leaves only the worker
    // to appear below.
    std::thread([] {}).join();
    // Every thread that exists at this point is excluded, so the single thread that Start() adds
    // is the worker; NewThread throws if there is none or more than one.
    const std::set<pid_t> before = ProcessThreads();
    session_->Start();
    const pid_t worker = NewThread(before, ProcessThreads());
    session_->PostDeviceJob(session::kJobInitialRead);
    // WaitIdle takes milliseconds, so 30000 gives the initial read 30 s.
    if (!session_->WaitIdle(30000)) {
        throw std::runtime_error("the worker's first job (the initial read) did not end within 30 s");
    }
    return worker;
}

void BenchWorld::SetLatency(int ms) {
    // Only the latency is set in this plan. It replaces whatever plan the cable and receiver of
    // every product had before.
    sim::FaultPlan plan;
    plan.latency_ms = ms;
    for (const std::string& product : sim_->ProductNames()) {
        sim_->SetFaults(product, sim::Connection::kCable, plan);
        sim_->SetFaults(product, sim::Connection::kReceiver, plan);
    }
}

std::string BenchWorld::ConnectedDevice() {
    const std::optional<link::DeviceRecord> device = manager_->CurrentDevice();
    // Both sides must agree: a record from the manager is not enough if the session does not
    // report the device as present.
    if (!device || !session_->State().device_present) {
        return "no device";
    }
    std::string name = "device type " + std::to_string(device->device_type);
    // There is no break, so the last catalogue entry with this device type wins; with no match the
    // name stays as "device type N".
    for (const ProductEntry& product : catalogue_.products) {
        if (product.device_type == device->device_type) {
            name = product.name;
        }
    }
    // Any mode other than kModeReceiver is reported as the cable.
    return name + (device->mode == kModeReceiver ? " over its receiver" : " over its cable");
}

}  // namespace whisker::bench
