#include <atomic>
#include <set>
#include <thread>

#include "SimFixture.h"

namespace whisker::test {
namespace {

using sim::Connection;

// The worker rescans, transacts and reads notifications while the user-interface thread
// reads the list and the plug state changes. Readers must only ever see a whole list.
using ConcurrencyTest = SimFixture;

TEST_F(ConcurrencyTest, ReadersNeverSeeAHalfBuiltList) {
    Rescan(kM1Type);
    const size_t full = manager->Entries().size();
    ASSERT_EQ(full, 3u);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 40; ++i) {
            manager->RefreshDeviceList();
            link::ReportFrame frame = link::MakeFrame(0x12);
            frame[3] = 0;
            (void)manager->Transact(frame, link::kCommandTransfer);
            int type = 0;
            link::ReportFrame buffer{};
            manager->ReadNotification(buffer, type);
            manager->PollReceivers();
        }
        done = true;
    });
    std::thread world([&] {
        while (!done) {
            sim->PressDpiButton(kM1);
            sim->SetLinkUp(kM1, false);
            sim->SetLinkUp(kM1, true);
            std::this_thread::yield();
        }
    });
    std::set<size_t> sizes;
    while (!done) {
        sizes.insert(manager->Entries().size());
        manager->CurrentMode();
        manager->GetReleaseNumber(kModeReceiver);
        manager->CurrentDevice();
        manager->SetSelectedType(kM1Type);
    }
    worker.join();
    world.join();
    for (size_t s : sizes) {
        EXPECT_TRUE(s == 0 || s == full) << s;
    }
}

}  // namespace
}  // namespace whisker::test
