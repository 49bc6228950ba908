// The device worker against the simulator:
//  - PostToReportWritten: from PostDeviceJob (report rate, job 11) on the interface's
//    thread to the moment the report is handed to the device, with the worker running and
//    idle. The worker polls the mouse for notifications while idle, so the figure depends
//    on how long one idle read may wait (the "poll_ms" argument).
//  - WholeProfileWrite: job 5 (key table, lighting, DPI stages and colours, report rate,
//    sensor and power options) with every report written or read costing 1 ms, as one
//    USB frame interval of a real mouse does.
// Everything runs in a temporary XDG home with the installation's files of the source tree.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/AppFolders.h"
#include "app/AppIdentity.h"
#include "app/AppRegistry.h"
#include "app/Language.h"
#include "descriptions/ProductCatalogue.h"
#include "platform/Folders.h"
#include "session/DeviceSession.h"
#include "sim/Simulation.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Tells the waiting thread when a report with a given command byte has been written.
class WriteWatch {
public:
    void Written(uint8_t command) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (command == watched_) {
            ++seen_;
            at_ = Clock::now();
            cv_.notify_all();
        }
    }
    void Watch(uint8_t command) {
        std::lock_guard<std::mutex> lock(mutex_);
        watched_ = command;
    }
    int Seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    Clock::time_point WaitBeyond(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return seen_ > count; });
        return at_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    uint8_t watched_ = 0xFF;
    int seen_ = 0;
    Clock::time_point at_;
};

class WatchedDevice : public whisker::link::HidDevice {
public:
    WatchedDevice(std::unique_ptr<whisker::link::HidDevice> inner, WriteWatch& watch)
        : inner_(std::move(inner)), watch_(watch) {}
    int Write(const uint8_t* data, size_t length) override {
        const int n = inner_->Write(data, length);
        if (length > 1 && data[0] == 0) {
            watch_.Written(data[1]);
        }
        return n;
    }
    int Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        return inner_->Read(buffer, length, timeoutMs);
    }

private:
    std::unique_ptr<whisker::link::HidDevice> inner_;
    WriteWatch& watch_;
};

class WatchedTransport : public whisker::link::HidTransport {
public:
    WatchedTransport(std::shared_ptr<whisker::link::HidTransport> inner, WriteWatch& watch)
        : inner_(std::move(inner)), watch_(watch) {}
    std::vector<whisker::link::HidDeviceInfo> Enumerate() override { return inner_->Enumerate(); }
    std::unique_ptr<whisker::link::HidDevice> Open(const std::string& path) override {
        auto d = inner_->Open(path);
        return d ? std::make_unique<WatchedDevice>(std::move(d), watch_) : nullptr;
    }
    std::vector<uint8_t> ReportDescriptor(const std::string& path) override {
        return inner_->ReportDescriptor(path);
    }

private:
    std::shared_ptr<whisker::link::HidTransport> inner_;
    WriteWatch& watch_;
};

// A private home, the source tree's installation files, the demo products simulated and
// a session over them that has read its mouse.
class BenchWorld {
public:
    explicit BenchWorld(int pollMs, int latencyMs) {
        home_ = fs::temp_directory_path() / ("whisker-session-bench-" + std::to_string(::getpid()));
        fs::create_directories(home_);
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const fs::path p = home_ / v;
            fs::create_directories(p);
            ::setenv(v, p.c_str(), 1);
        }
        whisker::platform::SetModuleFolderOverride(std::string(WHISKER_BENCH_SHARE_DIR) + "/");
        whisker::SetApplicationName(whisker::kDefaultApplicationName);
        whisker::SetCurrentLanguage(whisker::kLcidEnglish);
        whisker::CreateDataFolders();
        whisker::ReadAppRegInt(whisker::kRegDeviceType);

        const std::vector<whisker::ModeEntry> modes =
            whisker::ReadCatalogue(WHISKER_BENCH_SHARE_DIR "/").modes;
        sim_ = std::make_shared<whisker::sim::SimulatedTransport>(whisker::sim::DemoProducts(modes));
        sim_->Unplug("Whisker M2", whisker::sim::Connection::kCable);
        whisker::sim::FaultPlan plan;
        plan.latency_ms = latencyMs;
        sim_->SetFaults("Whisker M1", whisker::sim::Connection::kCable, plan);
        whisker::link::LinkTiming timing;
        timing.notify_read_timeout_ms = pollMs;
        manager_ = std::make_unique<whisker::link::DeviceManager>(
            std::make_shared<WatchedTransport>(sim_, watch), timing);
        whisker::session::SessionOptions options;
        options.modes = modes;
        session = std::make_unique<whisker::session::DeviceSession>(*manager_, store_, events_, options);
        session->RunJob(whisker::session::kJobInitialRead);
    }
    ~BenchWorld() {
        session.reset();
        manager_.reset();
        store_.CloseProductDatabase();
        whisker::platform::SetModuleFolderOverride(std::nullopt);
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    WriteWatch watch;
    std::unique_ptr<whisker::session::DeviceSession> session;

private:
    // Discards every event; only the device traffic is measured.
    class QuietEvents : public whisker::session::TextSessionEvents {
    protected:
        void Emit(const std::string&) override {}
    };

    fs::path home_;
    std::shared_ptr<whisker::sim::SimulatedTransport> sim_;
    std::unique_ptr<whisker::link::DeviceManager> manager_;
    whisker::SettingsDatabase store_;
    QuietEvents events_;
};

void PostToReportWritten(benchmark::State& state) {
    BenchWorld world(static_cast<int>(state.range(0)), 0);
    world.watch.Watch(0x02);
    world.session->Start();
    const int pollMs = static_cast<int>(state.range(0));
    int round = 0;
    for (auto _ : state) {
        // Post while the worker sits in its idle read, at a different point of it each
        // time, as a user's click does; posting right after the previous job would always
        // find the worker between two reads.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 + (round++ % 10) * pollMs / 10));
        const int before = world.watch.Seen();
        const Clock::time_point posted = Clock::now();
        world.session->PostDeviceJob(whisker::session::kJobWriteReportRate);
        const Clock::time_point written = world.watch.WaitBeyond(before);
        world.session->WaitIdle(60000);
        state.SetIterationTime(std::chrono::duration<double>(written - posted).count());
    }
    world.session->Stop();
}
BENCHMARK(PostToReportWritten)
    ->ArgName("poll_ms")
    ->Arg(100)
    ->Arg(10)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void WholeProfileWrite(benchmark::State& state) {
    BenchWorld world(100, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        world.session->RunJob(whisker::session::kJobWriteProfile);
    }
}
BENCHMARK(WholeProfileWrite)->ArgName("latency_ms")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
