/*
 * Sets up the integration fixture and keeps the transport stack behind the device session
 * rebuildable. The constructor points module folders at the shared installation files, sets the
 * application name and language, and creates the data folders and application key before the first
 * session exists. MakeSession stacks a FrameGate over the recorder, a HID trace writer over the
 * gate, a DeviceManager that keeps the previous manager's timing, and a DeviceSession sharing the
 * traced transport. As a result, every frame the session writes lands in the trace file that
 * WrittenTo parses back. ResultRecordingEvents keeps a mutex-guarded copy of each job result
 * alongside the recorded event text.
 */
#include "SessionFixture.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/AppFolders.h"
#include "app/AppIdentity.h"
#include "app/AppRegistry.h"
#include "app/Language.h"
#include "device_link/HidTrace.h"
#include "platform/Folders.h"

namespace whisker::test {

// Called from whichever thread finishes the job, often the worker, so the copy is stored under the
// lock; the lock is released before the base class handles the event.
void ResultRecordingEvents::JobFinished(const session::JobResult& result) {
    {
        std::lock_guard<std::mutex> lock(resultsMutex_);
        results_.push_back(result);
    }
    RecordingSessionEvents::JobFinished(result);
}

// Returns a copy taken under the lock, so the test can iterate it while the worker may still
// append.
std::vector<session::JobResult> ResultRecordingEvents::Results() const {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    return results_;
}

SessionFixture::SessionFixture() {
    platform::SetModuleFolderOverride(ShareDir());
    SetApplicationName(kDefaultApplicationName);
    SetCurrentLanguage(kLcidEnglish);
    CreateDataFolders();
    ReadAppRegInt(kRegDeviceType);  // creates the application key
    MakeSession();
}

SessionFixture::~SessionFixture() {
    // A test that failed while the worker was held must not leave it waiting.
    gate->Release();
    // The session is reset before the manager because it was built over a reference to *manager.
    session.reset();
    manager.reset();
    platform::SetModuleFolderOverride(std::nullopt);
}

void SessionFixture::Rebuild(const std::vector<sim::SimProductConfig>& products) {
    // Releasing the gate first lets a worker held at a write go on, so the session can be torn
    // down before Build replaces the simulator's products.
    gate->Release();
    session.reset();
    Build(products);
    MakeSession();
}

void SessionFixture::MakeSession() {
    // The session goes first because it refers to the manager; the manager must already exist
    // here, since its timing is read before it is replaced.
    session.reset();
    // The manager talks to the simulator through the trace.
    const link::LinkTiming timing = manager->Timing();
    manager.reset();
    gate = std::make_shared<FrameGate>(recorder);
    traced_ = link::WithHidTrace(gate, TracePath());
    manager = std::make_unique<link::DeviceManager>(traced_, timing);
    session::SessionOptions options;
    options.modes = modes;
    options.transport = traced_;
    options.upgrade_answer_timeout_ms = 5;
    session = std::make_unique<session::DeviceSession>(*manager, store, events, options);
}

// Each trace line is a direction, a path, then whitespace-separated hex bytes; only "W" lines are
// kept. An empty pathPart matches every path because find("") returns 0, and a missing trace file
// gives no frames.
std::vector<std::vector<uint8_t>> SessionFixture::WrittenTo(const std::string& pathPart) const {
    std::vector<std::vector<uint8_t>> frames;
    std::ifstream in(TracePath());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string direction;
        std::string path;
        fields >> direction >> path;
        if (direction != "W" || path.find(pathPart) == std::string::npos) {
            continue;
        }
        std::vector<uint8_t> bytes;
        std::string hex;
        while (fields >> hex) {
            bytes.push_back(static_cast<uint8_t>(std::stoi(hex, nullptr, 16)));
        }
        frames.push_back(bytes);
    }
    return frames;
}

// Byte 0 is the report number and byte 1 the command; frames shorter than two bytes are skipped.
std::vector<std::vector<uint8_t>> SessionFixture::WrittenFrames(uint8_t command) const {
    std::vector<std::vector<uint8_t>> matching;
    for (const auto& f : WrittenTo("")) {
        if (f.size() > 1 && f[0] == 0 && f[1] == command) {
            matching.push_back(f);
        }
    }
    return matching;
}

void SessionFixture::ForgetTrace() {
    // Opening the file with trunc empties it, so later queries see only frames written after this
    // call.
    std::ofstream(TracePath(), std::ios::trunc);
}

// The condition is checked before the deadline, so a state that already holds returns true even
// when timeoutMs is 0; otherwise the state is polled every millisecond.
bool SessionFixture::WaitForState(const std::function<bool(const session::DeviceState&)>& condition,
                                  int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition(session->State())) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Returns the first entry with that device type.
std::optional<session::ListedDevice> SessionFixture::Listed(int deviceType) const {
    for (const session::ListedDevice& d : session->State().devices) {
        if (d.device_type == deviceType) {
            return d;
        }
    }
    return std::nullopt;
}

// Whatever GetConfigValue returns is ignored; the result is whatever it put in value, which starts
// empty.
std::string SessionFixture::Config(const std::string& key) {
    std::string value;
    store.GetConfigValue(Profile(), key, value);
    return value;
}

}  // namespace whisker::test
