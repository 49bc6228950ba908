// Kills a writing process at random moments and checks that the database file always
// survives whole: SQLite's own integrity check passes, every transaction the writer saw
// committed is present, and no transaction is present in part.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "StoreFixture.h"
#include "platform/Folders.h"
#include "storage/SQLiteAutoTransaction.h"

namespace whisker::test {
namespace {

constexpr int kRuns = 300;
constexpr int kEventsPerMacro = 10;

void WriteLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    // One write of a short line to a pipe is atomic; the parent reads whole lines.
    if (write(fd, text.data(), text.size()) < 0) {
        _exit(3);
    }
}

// The child: writes profiles and macros with events until it is killed, reporting each
// one on `fd` only after its commit returned.
[[noreturn]] void RunWriter(const std::string& dataFolder, int run, int fd) {
    SettingsDatabase store;
    if (!store.OpenProductDatabase(dataFolder, "crash")) {
        _exit(2);
    }
    for (int n = 0;; ++n) {
        const std::string tag = std::to_string(run) + "-" + std::to_string(n);
        if (store.AddProfile("p" + tag, "") != 0) {
            WriteLine(fd, "p" + tag);
        }
        StoreLock lock(store);
        SQLiteAutoTransaction transaction(&store);
        Macro macro;
        macro.name = "m" + tag;
        const int id = store.AddMacroWithSettings(macro);
        std::vector<MacroEvent> events(kEventsPerMacro);
        for (int i = 0; i < kEventsPerMacro; ++i) {
            events[i].macro_id = id;
            events[i].record_index = i;
        }
        store.AddMacroEvents(events);
        if (id != 0 && transaction.End()) {
            WriteLine(fd, "m" + tag);
        }
    }
}

// Blocks until the writer has reported its first commit; returns what was read.
std::string AwaitFirstCommit(int fd) {
    std::string early;
    char buffer[256];
    while (early.find('\n') == std::string::npos) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got <= 0) {
            break;
        }
        early.append(buffer, static_cast<std::size_t>(got));
    }
    return early;
}

std::set<std::string> ReadReported(int fd, std::string all) {
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof(buffer))) > 0;) {
        all.append(buffer, static_cast<std::size_t>(got));
    }
    std::set<std::string> lines;
    for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.insert(all.substr(start, end - start));
    }
    return lines;
}

using StoreCrashTest = StoreFixture;

TEST_F(StoreCrashTest, KilledWriterNeverLeavesADamagedOrPartialFile) {
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> delayUs(0, 12000);
    std::set<std::string> committed;
    for (int run = 0; run < kRuns; ++run) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            RunWriter(DataFolder(), run, fds[1]);
        }
        close(fds[1]);
        // Every other writer is killed only after its first commit, so that each run of
        // the test checks committed rows whatever the machine's speed; the others may
        // die as early as during the file's creation.
        const std::string early = run % 2 == 1 ? AwaitFirstCommit(fds[0]) : std::string();
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself, status " << status;
        const std::set<std::string> reported = ReadReported(fds[0], early);
        close(fds[0]);
        committed.insert(reported.begin(), reported.end());

        if (!platform::IsRegularFile(DatabaseFile("crash"))) {
            ASSERT_TRUE(committed.empty());
            continue;  // killed before it created the file
        }
        RawDatabase raw(DatabaseFile("crash"));
        ASSERT_EQ(raw.Single("PRAGMA integrity_check"), "ok") << "run " << run;
        if (raw.Single("SELECT count(*) FROM sqlite_master") == "0") {
            ASSERT_TRUE(committed.empty()) << "run " << run;
            continue;  // killed before the schema committed; the next open adds it
        }
        std::set<std::string> present;
        for (const std::string& name : raw.Rows("SELECT name FROM t_profile_data")) {
            present.insert(name);
        }
        for (const std::string& name : raw.Rows("SELECT name FROM t_macro_data")) {
            present.insert(name);
        }
        for (const std::string& name : committed) {
            ASSERT_EQ(present.count(name), 1u) << name << " was committed but is gone (run " << run << ")";
        }
        // Atomicity: no profile without its 39 keys, no macro without its events.
        const int profiles = static_cast<int>(raw.Rows("SELECT profile FROM t_profile_data").size());
        const int macros = static_cast<int>(raw.Rows("SELECT macro_id FROM t_macro_data").size());
        ASSERT_EQ(raw.Single("SELECT count(*) FROM t_configdata"), std::to_string(39 * profiles))
            << "run " << run;
        ASSERT_EQ(raw.Single("SELECT count(*) FROM t_configdata WHERE profile NOT IN "
                             "(SELECT profile FROM t_profile_data)"),
                  "0")
            << "run " << run;
        ASSERT_EQ(raw.Single("SELECT count(*) FROM t_macrorecord"), std::to_string(kEventsPerMacro * macros))
            << "run " << run;
        ASSERT_EQ(raw.Single("SELECT count(*) FROM t_macrorecord WHERE macro_id NOT IN "
                             "(SELECT macro_id FROM t_macro_data)"),
                  "0")
            << "run " << run;
    }
    EXPECT_GE(committed.size(), static_cast<std::size_t>(kRuns / 2));
    std::cout << committed.size() << " transactions committed across " << kRuns << " killed writers\n";
}

}  // namespace
}  // namespace whisker::test
