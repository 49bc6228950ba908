/*
 * Builds the rig the integration suites share: a simulated transport over the demo products,
 * wrapped in a RecordingTransport that logs every opened path, with a DeviceManager on top. The
 * manager uses short read timeouts and a pause that records its milliseconds instead of waiting.
 * The constructor reads the catalogue's modes before calling Build, and Build may be called again
 * with other products to replace the whole chain. Tests then call Rescan so the manager finds
 * devices and selects a type.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "descriptions/ProductCatalogue.h"
#include "device_link/DeviceManager.h"
#include "sim/SimulatedTransport.h"
#include "sim/Simulation.h"

namespace whisker::test {

// Records which paths were opened, around any transport.
class RecordingTransport : public link::HidTransport {
public:
    explicit RecordingTransport(std::shared_ptr<link::HidTransport> inner) : inner_(std::move(inner)) {}
    std::vector<link::HidDeviceInfo> Enumerate() override { return inner_->Enumerate(); }
    // Logs the path under the mutex before forwarding, so the path is recorded whatever the inner
    // Open returns.
    std::unique_ptr<link::HidDevice> Open(const std::string& path) override {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_.push_back(path);
        return inner_->Open(path);
    }
    std::vector<uint8_t> ReportDescriptor(const std::string& path) override {
        return inner_->ReportDescriptor(path);
    }
    // Returns a copy of the log taken under the lock, so it can be read while other threads open
    // devices.
    std::vector<std::string> Opened() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return opened_;
    }

private:
    std::shared_ptr<link::HidTransport> inner_;
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

inline constexpr const char* kM1 = "Whisker M1";
inline constexpr const char* kM2 = "Whisker M2";
inline constexpr int kM1Type = 1001;
inline constexpr int kM2Type = 1002;

// The shipped demo catalogue, simulated, with a device manager over it. Read timeouts are
// short so that a silent device costs the suite little; the retry pause is counted, not
// slept.
class SimFixture : public ::testing::Test {
protected:
    SimFixture() : modes(ReadCatalogue(ShareDirForSim()).modes) { Build(sim::DemoProducts(modes)); }

    static std::string ShareDirForSim();

    void Build(const std::vector<sim::SimProductConfig>& products) {
        // The old manager is destroyed first, before the transports it used are replaced.
        manager.reset();
        sim = std::make_shared<sim::SimulatedTransport>(products);
        recorder = std::make_shared<RecordingTransport>(sim);
        link::LinkTiming timing;
        timing.ack_read_timeout_ms = 2;
        timing.notify_read_timeout_ms = 5;
        timing.receiver_poll_timeout_ms = 2;
        timing.pause = [this](int ms) {
            std::lock_guard<std::mutex> lock(pause_mutex);
            pauses.push_back(ms);
        };
        manager = std::make_unique<link::DeviceManager>(recorder, timing);
    }

    void Rescan(int selected = 0) {
        manager->Rescan(modes);
        manager->SetSelectedType(selected);
    }

    std::vector<ModeEntry> modes;
    std::shared_ptr<sim::SimulatedTransport> sim;
    std::shared_ptr<RecordingTransport> recorder;
    std::unique_ptr<link::DeviceManager> manager;
    std::mutex pause_mutex;
    std::vector<int> pauses;
};

}  // namespace whisker::test
