#include <gtest/gtest.h>

#include <string>

#include "app/AppIdentity.h"
#include "host/SessionHost.h"
#include "platform/DeviceLock.h"
#include "platform/Folders.h"
#include "support/TestSupport.h"

namespace whisker::test {
namespace {

// When another process keeps the mouse, the error names which mice it kept, since one
// machine may run the real mice and several simulations side by side.
TEST(OwnerLockTest, TheMouseKeptByAnotherProcessIsNamed) {
    host::SessionHost::PrepareProcess();
    ScopedXdgHome home;
    ScopedTempDir dir;
    const std::string state = dir / "mice.json";
    platform::DeviceLock other;
    ASSERT_TRUE(other.Acquire(
        platform::DeviceLock::PathFor(platform::RuntimeFolder(), ApplicationName(), "sim:" + state), 0, {}));

    host::HostOptions options;
    options.simulate = true;
    options.state_file = state;
    options.owner_wait_ms = 0;
    const host::SessionHost host(options);
    EXPECT_FALSE(host.OwnsMouse());
    EXPECT_EQ(host.OwnerError(), "the simulated mice of " + state +
                                     ": another Whisker process kept the mouse for longer than 0 s");
}

}  // namespace
}  // namespace whisker::test
