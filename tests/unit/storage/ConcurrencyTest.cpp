/*
 * Runs the interface-side store calls on the main thread against a worker thread that does a
 * read-back's reads and writes, 150 rounds each, counting torn reads and failed calls. Atomicity
 * is probed in two ways. A macro's 12 events must always share one generation value. Profile 2's
 * two stage values are written together under StoreLock in one transaction and read as a pair
 * under the same lock. The run ends with SQLite's integrity check on the file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "StoreFixture.h"
#include "descriptions/ConfigKeys.h"
#include "storage/SQLiteAutoTransaction.h"

namespace whisker::test {
namespace {

using StoreConcurrencyTest = StoreFixture;

constexpr int kEvents = 12;

// Every event carries the generation as its value, so a mix of two replacements shows up as
// unequal first and last values.
std::vector<MacroEvent> EventList(int generation) {
    std::vector<MacroEvent> events;
    for (int i = 0; i < kEvents; ++i) {
        MacroEvent e;
        e.record_index = i;
        e.value = generation;
        events.push_back(e);
    }
    return events;
}

// The interface thread edits while the device worker reads and writes back what the mouse
// reports, as during a read-back. Each must only ever see whole results of the other.
TEST_F(StoreConcurrencyTest, InterfaceAndWorkerShareTheStore) {
    OpenStore();
    for (int n = 1; n <= 4; ++n) {
        store_.AddProfile("P" + std::to_string(n), "");
    }
    // Profile 2's two stage keys start equal and are only ever written as a pair.
    store_.SetConfigValue(2, config::StageKey(0, config::kStageValue), "start");
    store_.SetConfigValue(2, config::StageKey(1, config::kStageValue), "start");
    const int macro = store_.AddMacro("m");
    store_.ReplaceMacroEvents(macro, EventList(0));
    constexpr int kRounds = 150;
    std::atomic<int> torn{0};
    std::atomic<int> failed{0};

    std::thread worker([&] {
        for (int round = 0; round < kRounds; ++round) {
            std::vector<MacroEvent> events;
            store_.ListMacroEvents(macro, events);
            // A torn read is a list of the wrong size, or one whose first and last events come
            // from different ReplaceMacroEvents calls.
            if (static_cast<int>(events.size()) != kEvents || events.front().value != events.back().value) {
                ++torn;
            }
            if (!store_.SetConfigValue(1 + round % 4, config::kDpiIndex, std::to_string(round % 6))) {
                ++failed;
            }
            std::string value;
            if (!store_.GetConfigValue(1 + round % 4, config::kReportRate, value)) {
                ++failed;
            }
            // A worker job that writes several rows under its own lock and transaction.
            StoreLock lock(store_);
            // The transaction runs inside the lock, so the main thread's locked pair read cannot
            // fall between the two writes; both end with the loop iteration, after End commits.
            SQLiteAutoTransaction transaction(&store_);
            store_.SetConfigValue(2, config::StageKey(0, config::kStageValue), std::to_string(round));
            store_.SetConfigValue(2, config::StageKey(1, config::kStageValue), std::to_string(round));
            transaction.End();
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        if (!store_.ReplaceMacroEvents(macro, EventList(round + 1))) {
            ++failed;
        }
        store_.RenameProfile(1 + round % 4, "名前 " + std::to_string(round));
        KeyAssignment a;
        a.profile = 1;
        // Only five key codes are used, so after 150 rounds profile 1 must hold exactly five
        // assignments: setting an existing key replaces it.
        a.key_code = round % 5;
        a.macro_value = round + 1;
        if (store_.SetKeyAssignment(a) == 0) {
            ++failed;
        }
        std::vector<ProfileRecord> profiles;
        if (store_.ListProfiles(profiles) != 4) {
            ++failed;
        }
        std::string first;
        std::string second;
        {
            // Both values are read under the lock, so the worker's pair write lands either wholly
            // before or wholly after them.
            StoreLock lock(store_);
            store_.GetConfigValue(2, config::StageKey(0, config::kStageValue), first);
            store_.GetConfigValue(2, config::StageKey(1, config::kStageValue), second);
        }
        if (first != second) {
            ++torn;
        }
    }
    worker.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    std::vector<KeyAssignment> keys;
    EXPECT_EQ(store_.ListKeyAssignments(1, keys), 5);
    RawDatabase raw(DatabaseFile());
    // The file must pass SQLite's own integrity check after the concurrent run.
    EXPECT_EQ(raw.Single("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace whisker::test
