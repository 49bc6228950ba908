#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SimFixture.h"
#include "session/DeviceSession.h"
#include "support/TestSupport.h"

namespace whisker::test {

// A device session over the simulated demo products, with the shipped installation files,
// private XDG folders and a store of its own. Every frame written to a device is recorded
// in a HID trace file, so a test can check the exact bytes as well as what the simulated
// firmware made of them. The worker runs only in the tests that start it.
class SessionFixture : public SimFixture {
protected:
    SessionFixture();
    ~SessionFixture() override;

    // Replaces the simulator's products and the session over them.
    void Rebuild(const std::vector<sim::SimProductConfig>& products);

    // Written reports (report number first) whose command byte is `command`, in order.
    std::vector<std::vector<uint8_t>> WrittenFrames(uint8_t command) const;
    std::vector<std::vector<uint8_t>> WrittenTo(const std::string& pathPart) const;
    void ForgetTrace();
    std::string Config(const std::string& key);
    ProfileId Profile() { return session->Profiles().CurrentProfile(); }
    sim::MouseSettings Mouse(const char* product = kM1) const { return *sim->Settings(product); }
    // Runs a job on the test's thread.
    void Run(int job) { session->RunJob(job); }

    ScopedXdgHome home;
    ScopedTempDir scratch;
    SettingsDatabase store;
    session::RecordingSessionEvents events;
    std::unique_ptr<session::DeviceSession> session;

private:
    void MakeSession();
    std::shared_ptr<link::HidTransport> traced_;
    std::string TracePath() const { return scratch / "hid.trace"; }
};

}  // namespace whisker::test
