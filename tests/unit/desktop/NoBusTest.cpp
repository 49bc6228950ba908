#include <gtest/gtest.h>

#include "desktop/DesktopNotifier.h"
#include "desktop/SleepWatcher.h"
#include "support/TestSupport.h"

// Without the desktop's buses (a container, a session without a desktop) the program goes
// on: the watcher and the notifier say what failed, with its context, and do nothing.
namespace whisker::desktop {
namespace {

TEST(NoBusTest, WithoutBusesTheWatcherAndTheNotifierSayWhyAndDoNothing) {
    test::ScopedTempDir dir;
    const std::string nowhere = "unix:path=" + (dir / "no-bus");
    test::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", nowhere);
    test::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", nowhere);

    SleepWatcher watcher;
    bool called = false;
    const Status watched = watcher.Start([&] { called = true; });
    EXPECT_FALSE(watched);
    EXPECT_EQ(watched.Message().rfind("connecting to the system bus: ", 0), 0u) << watched.Message();
    EXPECT_FALSE(watcher.Watching());
    watcher.Stop();  // harmless when nothing runs
    EXPECT_FALSE(called);

    DesktopNotifier notifier;
    const Status shown = notifier.Show({"summary", "body", "", false});
    EXPECT_FALSE(shown);
    EXPECT_EQ(shown.Message().rfind("desktop notification: connecting to the session bus: ", 0), 0u)
        << shown.Message();
    EXPECT_EQ(notifier.ShownId(), 0u);
    EXPECT_TRUE(notifier.Close()) << "nothing shown, nothing to close";
}

}  // namespace
}  // namespace whisker::desktop
