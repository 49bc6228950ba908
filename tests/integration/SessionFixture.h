#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FrameGate.h"
#include "SimFixture.h"
#include "session/DeviceSession.h"
#include "support/TestSupport.h"

namespace whisker::session {
// Failures print as their text in test messages.
inline void PrintTo(JobFailure failure, std::ostream* out) {
    *out << DescribeJobFailure(failure);
}
}  // namespace whisker::session

namespace whisker::test {

// The session's events as text, and every job result as it came.
class ResultRecordingEvents : public session::RecordingSessionEvents {
public:
    void JobFinished(const session::JobResult& result) override;
    std::vector<session::JobResult> Results() const;

private:
    mutable std::mutex resultsMutex_;
    std::vector<session::JobResult> results_;
};

// A device session over the simulated demo products, with the shipped installation files,
// private XDG folders and a store of its own. Every frame written to a device is recorded
// in a HID trace file, so a test can check the exact bytes as well as what the simulated
// firmware made of them; below the trace a FrameGate lets a test hold the worker at a
// chosen write or damage a command's frames. The worker runs only in the tests that
// start it.
class SessionFixture : public SimFixture {
protected:
    static constexpr int kWait = 5000;  // a guard against hanging, never a measurement

    SessionFixture();
    ~SessionFixture() override;

    // Replaces the simulator's products and the session over them.
    void Rebuild(const std::vector<sim::SimProductConfig>& products);

    // Written reports (report number first) whose command byte is `command`, in order.
    std::vector<std::vector<uint8_t>> WrittenFrames(uint8_t command) const;
    std::vector<std::vector<uint8_t>> WrittenTo(const std::string& pathPart) const;
    void ForgetTrace();
    std::string Config(const std::string& key);
    ProfileId Profile() const { return session->CurrentProfile(); }
    sim::MouseSettings Mouse(const char* product = kM1) const { return *sim->Settings(product); }
    // Runs a job on the test's thread.
    session::JobResult Run(int job) { return session->RunJob(job); }
    session::JobResult Run(session::JobRequest request) { return session->RunJob(std::move(request)); }
    // Waits until the session's state satisfies `condition`; false when `timeoutMs` passed.
    bool WaitForState(const std::function<bool(const session::DeviceState&)>& condition,
                      int timeoutMs = kWait);
    // The device list's entry of `deviceType`, if it has one.
    std::optional<session::ListedDevice> Listed(int deviceType) const;

    ScopedXdgHome home;
    ScopedTempDir scratch;
    SettingsDatabase store;
    ResultRecordingEvents events;
    std::shared_ptr<FrameGate> gate;
    std::unique_ptr<session::DeviceSession> session;

private:
    void MakeSession();
    std::shared_ptr<link::HidTransport> traced_;
    std::string TracePath() const { return scratch / "hid.trace"; }
};

}  // namespace whisker::test
