#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

extern char** environ;

// whiskerctl as separate processes on one private home and one simulator state file,
// against faults: a store that cannot be used, kills at random moments, several
// processes at once, names that would forge output lines.
namespace whisker::test {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

constexpr int kExitStore = 5;

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

class ReliabilityTest : public ::testing::Test {
protected:
    ReliabilityTest() {
        fs::create_directories(home.RuntimeDir());
        fs::permissions(home.RuntimeDir(), fs::perms::owner_all);
    }

    std::vector<std::string> Args(std::vector<std::string> words) const {
        std::vector<std::string> all{BinDir() + "whiskerctl", "--simulate=" + state, "--trace-hid=" + trace};
        all.insert(all.end(), words.begin(), words.end());
        return all;
    }

    // Starts whiskerctl with `words`; its output goes to files named after `tag`.
    pid_t Start(const std::vector<std::string>& words, const std::string& tag) const {
        return Spawn(Args(words), tag);
    }

    // Starts the program `all` names (its path first) as it is, with `extraEnvironment`
    // ("NAME=value") added to this process's environment.
    pid_t Spawn(const std::vector<std::string>& all, const std::string& tag,
                const std::vector<std::string>& extraEnvironment = {}) const {
        std::vector<char*> argv;
        for (const std::string& a : all) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; *e != nullptr; ++e) {
            envp.push_back(*e);
        }
        for (const std::string& e : extraEnvironment) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        const std::string out = dir / (tag + ".out");
        const std::string err = dir / (tag + ".err");
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&files);
        return pid;
    }

    Outcome Finish(pid_t pid, const std::string& tag) const {
        Outcome r;
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            r.code = WEXITSTATUS(status);
        }
        r.out = ReadFileBytes(dir / (tag + ".out"));
        r.err = ReadFileBytes(dir / (tag + ".err"));
        return r;
    }

    Outcome Exec(const std::vector<std::string>& words) const { return Finish(Start(words, "run"), "run"); }

    // Finish, but a run still going after `seconds` is killed and its code left at -1: a
    // run that reads what it should have refused does not end in time.
    Outcome FinishWithin(pid_t pid, const std::string& tag, int seconds) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                Outcome late;
                late.err = ReadFileBytes(dir / (tag + ".err"));
                return late;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Outcome r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadFileBytes(dir / (tag + ".out"));
        r.err = ReadFileBytes(dir / (tag + ".err"));
        return r;
    }

    // The frames written to the mouse in the trace, of any command; none without a trace.
    std::vector<std::string> WrittenFrames() const {
        std::vector<std::string> frames;
        std::istringstream lines(fs::exists(trace) ? ReadFileBytes(trace) : std::string());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("W ", 0) == 0) {
                frames.push_back(line);
            }
        }
        return frames;
    }

    // The names in `folder` that start with `prefix`.
    static std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Database() const {
        for (const auto& entry : fs::directory_iterator(home.DataHome() + "/Whisker Files/db")) {
            if (entry.path().extension() == ".db") {
                return entry.path().string();
            }
        }
        return {};
    }

    // Every row of every table, as text, in a stable order; "" when the file cannot be read.
    static std::string Dump(const std::string& path, const std::vector<std::string>& skipTables = {}) {
        sqlite3* db = nullptr;
        std::string text;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            std::vector<std::string> tables;
            Query(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
                  [&](sqlite3_stmt* s) { tables.emplace_back(Column(s, 0)); });
            for (const std::string& t : tables) {
                if (std::find(skipTables.begin(), skipTables.end(), t) != skipTables.end() ||
                    t == "sqlite_sequence") {
                    continue;
                }
                text += "[" + t + "]\n";
                Query(db, ("SELECT * FROM \"" + t + "\" ORDER BY 1").c_str(), [&](sqlite3_stmt* s) {
                    for (int i = 0; i < sqlite3_column_count(s); ++i) {
                        text += Column(s, i) + "|";
                    }
                    text += "\n";
                });
            }
        }
        sqlite3_close(db);
        return text;
    }

    static std::string Column(sqlite3_stmt* s, int i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        return t == nullptr ? "NULL" : reinterpret_cast<const char*>(t);
    }

    static bool Query(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
            return false;
        }
        int code = 0;
        while ((code = sqlite3_step(s)) == SQLITE_ROW) {
            row(s);
        }
        sqlite3_finalize(s);
        return code == SQLITE_DONE;
    }

    static void ExecSql(const std::string& path, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }

    // The settings frames (commands 0x02 to 0x09) written to the mouse in the trace; none
    // without a trace (a run that stopped before it opened the mouse).
    std::vector<std::string> SettingsFrames() const {
        std::vector<std::string> frames;
        std::istringstream lines(fs::exists(trace) ? ReadFileBytes(trace) : std::string());
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string direction, node, first, command;
            words >> direction >> node >> first >> command;
            if (direction == "W" && command >= "02" && command <= "09") {
                frames.push_back(line);
            }
        }
        return frames;
    }

    ScopedXdgHome home;
    ScopedTempDir dir;
    std::string state = dir / "state.json";
    std::string trace = dir / "trace.txt";
};

// --- The store cannot be used: nothing is sent, nothing changes, the user is told ---------

struct StoreFault {
    const char* name;
    // Breaks the store (the database's path given); returns what puts it right again.
    std::function<std::function<void()>(const std::string& db)> apply;
    // Tables the fault itself changes (a dropped table comes back empty; without profiles,
    // new ones get their default rows), left out of the comparison.
    std::vector<std::string> changedTables = {};
    bool needsPermissions = false;  // root reads and writes whatever the mode says
    const char* says = "settings database";
};

std::function<void()> DropTable(const std::string& db, const std::string& table) {
    sqlite3* handle = nullptr;
    sqlite3_open(db.c_str(), &handle);
    sqlite3_exec(handle, ("DROP TABLE " + table).c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    return [] {};
}

std::function<void()> Chmod(const std::string& path, fs::perms mode) {
    const fs::perms before = fs::status(path).permissions();
    fs::permissions(path, mode);
    return [path, before] { fs::permissions(path, before); };
}

TEST_F(ReliabilityTest, AStoreThatCannotBeUsedStopsTheWriteBeforeTheMouse) {
    const StoreFault faults[] = {
        {"database is a folder",
         [this](const std::string& db) -> std::function<void()> {
             const std::string aside = dir / "aside.db";
             fs::rename(db, aside);
             fs::create_directory(db);
             return [db, aside] {
                 fs::remove(db);
                 fs::rename(aside, db);
             };
         }},
        {"t_configdata dropped",
         [](const std::string& db) { return DropTable(db, "t_configdata"); },
         {"t_configdata"}},
        {"t_profile_data dropped",
         [](const std::string& db) { return DropTable(db, "t_profile_data"); },
         {"t_profile_data", "t_configdata"}},
        {"t_key_macro_data dropped",
         [](const std::string& db) { return DropTable(db, "t_key_macro_data"); },
         {"t_key_macro_data"}},
        {"t_light_data dropped",
         [](const std::string& db) { return DropTable(db, "t_light_data"); },
         {"t_light_data"}},
        {"t_macro_data dropped",
         [](const std::string& db) { return DropTable(db, "t_macro_data"); },
         {"t_macro_data"}},
        {"t_macrorecord dropped",
         [](const std::string& db) { return DropTable(db, "t_macrorecord"); },
         {"t_macrorecord"}},
        {"db folder unreadable",
         [](const std::string& db) { return Chmod(fs::path(db).parent_path().string(), fs::perms::none); },
         {},
         true},
        {"data folder unreadable",
         [](const std::string& db) {
             return Chmod(fs::path(db).parent_path().parent_path().string(), fs::perms::none);
         },
         {},
         true,
         "the data folder"},
        {"file unreadable", [](const std::string& db) { return Chmod(db, fs::perms::none); }, {}, true},
        {"file read-only", [](const std::string& db) { return Chmod(db, fs::perms::owner_read); }, {}, true},
    };
    ASSERT_EQ(Exec({"set", "dpi", "800,1600,3200"}).code, 0);
    const std::string db = Database();
    ASSERT_FALSE(db.empty());
    for (const StoreFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        if (fault.needsPermissions && geteuid() == 0) {
            continue;
        }
        const std::string before = Dump(db, fault.changedTables);
        const std::string mouse = ReadFileBytes(state);
        fs::remove(trace);
        const std::function<void()> undo = fault.apply(db);
        const Outcome r = Exec({"set", "dpi", "1000,2000,3000"});
        undo();
        EXPECT_EQ(r.code, kExitStore) << r.err;
        EXPECT_THAT(r.err, HasSubstr(fault.says));
        EXPECT_THAT(SettingsFrames(), ::testing::IsEmpty());
        EXPECT_EQ(Dump(db, fault.changedTables), before);
        EXPECT_EQ(ReadFileBytes(state), mouse);
        // Afterwards the store works again (a dropped table is back).
        ASSERT_EQ(Exec({"set", "dpi", "800,1600,3200"}).code, 0) << fault.name;
    }
}

TEST_F(ReliabilityTest, ADatabaseHeldPastTheBusyTimeoutFailsTheWrite) {
    ASSERT_EQ(Exec({"set", "dpi", "800,1600,3200"}).code, 0);
    const std::string db = Database();
    const std::string before = Dump(db);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; UPDATE t_profile_data SET name = name", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    fs::remove(trace);
    const Outcome r = Exec({"set", "dpi", "1000,2000,3000"});
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(r.code, kExitStore);
    EXPECT_THAT(r.err, HasSubstr("held by another program"));
    EXPECT_THAT(SettingsFrames(), ::testing::IsEmpty());
    EXPECT_EQ(Dump(db), before);
}

// --- Kills at random moments: the store stays whole, each change all or nothing ---------

// The stage count and the first three stages: what both changes of the test set (a change
// to three stages leaves the fourth as it was).
std::vector<std::string> Stages(const std::string& db) {
    std::vector<std::string> values;
    sqlite3* handle = nullptr;
    // Read-write: a journal left by a killed run is rolled back first, as the next run does.
    sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(
        handle,
        "SELECT c.value FROM t_configdata c JOIN t_profile_data p ON c.profile = p.profile "
        "WHERE p.status = 1 AND c.key IN ('dpi_count', 'dpi_group0_value', 'dpi_group1_value', "
        "'dpi_group2_value') ORDER BY c.key",
        -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    sqlite3_finalize(s);
    sqlite3_close(handle);
    return values;
}

std::string IntegrityCheck(const std::string& db) {
    sqlite3* handle = nullptr;
    std::string result;
    sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
        result = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    sqlite3_close(handle);
    return result;
}

TEST_F(ReliabilityTest, KillsAtRandomMomentsLeaveEveryValueOldOrNew) {
    const std::vector<std::string> a{"400", "800", "1200"};
    const std::vector<std::string> b{"1000", "2000", "3000", "4000"};
    ASSERT_EQ(Exec({"set", "dpi", "400,800,1200"}).code, 0);
    const std::string db = Database();
    const std::vector<std::string> stagesA = Stages(db);
    ASSERT_EQ(Exec({"set", "dpi", "1000,2000,3000,4000"}).code, 0);
    const std::vector<std::string> stagesB = Stages(db);
    ASSERT_NE(stagesA, stagesB);
    ASSERT_EQ(Exec({"macro", "create", "kept"}).code, 0);
    ASSERT_EQ(Exec({"macro", "export", dir / "macro.json", "--macro", "kept"}).code, 0);
    ASSERT_EQ(Exec({"profile", "export", "1", dir / "profile.json"}).code, 0);

    std::mt19937 random(19);
    std::uniform_int_distribution<int> delayUs(0, 60000);
    constexpr int kKills = 100;
    for (int i = 0; i < kKills; ++i) {
        std::vector<std::string> words;
        switch (i % 3) {
            case 0:
                words = {"set", "dpi", i % 2 == 0 ? "400,800,1200" : "1000,2000,3000,4000"};
                break;
            case 1:
                words = {"profile", "import", "1", dir / "profile.json"};
                break;
            default:
                words = {"macro", "import", dir / "macro.json"};
                break;
        }
        const pid_t pid = Start(words, "kill");
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ASSERT_EQ(IntegrityCheck(db), "ok") << "after kill " << i;
        const std::vector<std::string> stages = Stages(db);
        ASSERT_TRUE(stages == stagesA || stages == stagesB) << "after kill " << i << ": a mix of two changes";
    }
    // The next run after the kills works, and leaves no temporary files behind it.
    EXPECT_EQ(Exec({"set", "dpi", "400,800,1200"}).code, 0);
    EXPECT_EQ(Stages(db), stagesA);
    EXPECT_THAT(NamesStartingWith(dir.Path(), "state.json.tmp-"), ::testing::IsEmpty());
    EXPECT_THAT(NamesStartingWith(home.ConfigHome() + "/Whisker", "registry.ini.tmp-"), ::testing::IsEmpty());
}

// --- Killed writes: after one more run the store and the mouse agree --------------------

class KilledWriteTest : public ReliabilityTest {
protected:
    // Runs `words` until it kills itself at `point` (a named point of the write).
    void RunKilledAt(const std::vector<std::string>& words, const std::string& point) {
        const pid_t pid = Spawn(Args(words), "kill", {"WHISKER_KILL_AT=" + point});
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << Printed(words) << " did not reach " << point << ": " << ReadFileBytes(dir / "kill.err");
    }

    // What the simulated mouse keeps: its state file.
    std::string Mouse() const { return ReadFileBytes(state); }

    // What the commands change in the store: bindings, lighting, the active profile and the
    // DPI stages (the read-back writes the other settings in its own terms). Without
    // `lighting`: a reset leaves no lighting rows, and the next whole write seeds them.
    std::string Stored(bool lighting = true) const {
        const std::string db = Database();
        (void)IntegrityCheck(db);  // rolls back what the killed run left unfinished
        std::vector<std::string> skipped{"t_pending_write", "t_configdata"};
        if (!lighting) {
            skipped.emplace_back("t_light_data");
        }
        std::string text = Dump(db, skipped);
        for (const std::string& value : Stages(db)) {
            text += value + "|";
        }
        return text;
    }

    // The list number of the active profile (profiles are listed in the order of their ids).
    std::string ActiveProfile() const {
        sqlite3* db = nullptr;
        int number = 0;
        int active = 1;
        if (sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            Query(db, "SELECT status FROM t_profile_data ORDER BY profile", [&](sqlite3_stmt* row) {
                ++number;
                if (sqlite3_column_int(row, 0) == 1) {
                    active = number;
                }
            });
        }
        sqlite3_close(db);
        return std::to_string(active);
    }

    static std::string Printed(const std::vector<std::string>& words) {
        std::string text;
        for (const std::string& w : words) {
            text += (text.empty() ? "" : " ") + w;
        }
        return text;
    }
};

TEST_F(KilledWriteTest, AfterAKillAndOneMoreRunTheStoreAndTheMouseAgree) {
    // Once the change is stored (before the job), once the mouse took every frame, once
    // the mouse kept them but the store had not yet forgotten that they were owed, and once
    // the store forgot it (the mouse must have kept them by then).
    const char* const points[] = {"stored", "job-sent", "job-kept", "job-cleared"};
    ASSERT_EQ(Exec({"get"}).code, 0);
    for (int round = 0; round < 4; ++round) {
        const char* point = points[round];
        // Each write changes what the one before left: bindings, lighting, settings, the
        // reset of all of them, and the active profile.
        const std::string n = std::to_string(round + 1);
        const std::vector<std::vector<std::string>> writes = {
            {"button", "set", "3", "key", std::string("ctrl+") + "cvxz"[round]},
            {"lighting", "set", "breathing", "--brightness", n},
            {"set", "dpi", n + "000," + n + "500"},
            {"reset", "--yes"},
            {"profile", "switch", "2"},
        };
        for (const std::vector<std::string>& words : writes) {
            const bool storedByItsJob = words.front() == "profile";
            if (std::string(point) == "stored" && storedByItsJob) {
                continue;  // these store nothing before their job
            }
            SCOPED_TRACE(Printed(words) + " killed at " + point);
            RunKilledAt(words, point);
            const bool lighting = Stored().find("[t_light_data]\n[") == std::string::npos;
            const std::string stored = Stored(lighting);
            const Outcome next = Exec({"get"});
            ASSERT_EQ(next.code, 0) << next.err;
            // Nothing the killed run stored vanished: the next run sent it instead of
            // reading the mouse's old values over it.
            EXPECT_EQ(Stored(lighting), stored);
            // Writing the store's whole profile again changes nothing on the mouse.
            const std::string mouse = Mouse();
            ASSERT_EQ(Exec({"profile", "switch", ActiveProfile()}).code, 0);
            EXPECT_EQ(Mouse(), mouse);
        }
    }
}

// The settings a killed run left owed are gone with a lost table: the defaults that come
// back are not sent in their place.
TEST_F(KilledWriteTest, WhatWasOwedIsNotSentOnceTheSettingsWereLost) {
    ASSERT_EQ(Exec({"get"}).code, 0);
    RunKilledAt({"set", "dpi", "1000,1500"}, "stored");
    DropTable(Database(), "t_configdata");
    std::error_code ignored;
    fs::remove(trace, ignored);
    const Outcome r = Exec({"get"});
    EXPECT_EQ(r.code, kExitStore) << r.err;
    EXPECT_THAT(SettingsFrames(), ::testing::IsEmpty());
}

// A command whose store write fails half-way keeps none of it: each command that changes
// more than one row (with the record of what the mouse owes) is one transaction.
TEST_F(ReliabilityTest, ACommandWhoseStoreFailsHalfWayKeepsNoneOfItsChange) {
    struct Case {
        std::vector<std::string> words;
        const char* failingStatement;  // a trigger that makes one statement of the write fail
    };
    const Case cases[] = {
        // The effect's values are stored first, then breathing (mode 2) becomes the active one.
        {{"lighting", "set", "breathing", "--brightness", "1", "--speed", "4"},
         "CREATE TRIGGER fail BEFORE UPDATE OF status ON t_light_data WHEN NEW.status = 1 AND NEW.mode = 2 "
         "BEGIN SELECT RAISE(ABORT, 'x'); END"},
        // The stages are stored, then the record that the mouse owes them.
        {{"set", "dpi", "700,1400"},
         "CREATE TRIGGER fail BEFORE INSERT ON t_pending_write BEGIN SELECT RAISE(ABORT, 'x'); END"},
        {{"button", "set", "3", "key", "ctrl+v"},
         "CREATE TRIGGER fail BEFORE INSERT ON t_pending_write BEGIN SELECT RAISE(ABORT, 'x'); END"},
        // The macro is renamed, then the button that plays it shows the new name.
        {{"macro", "rename", "Greet", "Hello"},
         "CREATE TRIGGER fail BEFORE UPDATE OF macro_desc ON t_key_macro_data "
         "BEGIN SELECT RAISE(ABORT, 'x'); END"},
        // The macro goes, then the button that played it gets its factory function back.
        {{"macro", "delete", "Greet"},
         "CREATE TRIGGER fail BEFORE DELETE ON t_key_macro_data BEGIN SELECT RAISE(ABORT, 'x'); END"},
    };
    ASSERT_EQ(Exec({"lighting", "set", "steady", "--brightness", "3"}).code, 0);
    ASSERT_EQ(Exec({"macro", "create", "Greet", "--events", "h down, 20ms, h up"}).code, 0);
    ASSERT_EQ(Exec({"button", "set", "4", "macro", "Greet"}).code, 0);
    const std::string db = Database();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        ExecSql(db, c.failingStatement);
        const std::string before = Dump(db);
        std::error_code ignored;
        fs::remove(trace, ignored);
        const Outcome r = Exec(c.words);
        EXPECT_EQ(r.code, kExitStore) << r.err;
        EXPECT_EQ(Dump(db), before);
        EXPECT_THAT(SettingsFrames(), ::testing::IsEmpty());
        ExecSql(db, "DROP TRIGGER fail");
    }
}

// A factory reset whose profiles cannot be reset in the store says so with the store's exit
// code, keeps every profile as it was, and leaves the mouse alone: the store goes first.
TEST_F(ReliabilityTest, AResetWhoseProfilesCannotBeResetSaysSoAndKeepsThem) {
    ASSERT_EQ(Exec({"button", "set", "3", "key", "ctrl+v"}).code, 0);
    const std::string db = Database();
    ExecSql(db, "CREATE TRIGGER fail BEFORE DELETE ON t_key_macro_data BEGIN SELECT RAISE(ABORT, 'x'); END");
    const std::string before = Dump(db, {"t_light_data"});
    const std::string mouse = ReadFileBytes(state);
    const Outcome r = Exec({"reset", "--yes"});
    EXPECT_EQ(r.code, kExitStore) << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr("the stored profiles could not be reset"));
    EXPECT_THAT(r.err, ::testing::HasSubstr("the mouse was not reset"));
    EXPECT_EQ(r.out.find("factory settings restored"), std::string::npos) << r.out;
    EXPECT_EQ(Dump(db, {"t_light_data"}), before);
    EXPECT_EQ(ReadFileBytes(state), mouse);
    ExecSql(db, "DROP TRIGGER fail");
    const Outcome next = Exec({"button", "list"});
    EXPECT_EQ(next.code, 0) << next.err;
    EXPECT_THAT(next.err, ::testing::Not(::testing::HasSubstr("sent the changes stored earlier")));
    EXPECT_THAT(next.out, ::testing::HasSubstr("Ctrl + V"));
}

// --- Several processes on one mouse: no update is lost -----------------------------------

TEST_F(ReliabilityTest, ConcurrentProcessesLoseNoUpdate) {
    ASSERT_EQ(Exec({"set", "dpi", "800,1600,3200,6400"}).code, 0);
    constexpr int kProcesses = 4;
    constexpr int kRounds = 50;
    std::vector<std::thread> writers;
    std::vector<int> failures(kProcesses, 0);
    std::vector<std::string> lastError(kProcesses);
    for (int p = 0; p < kProcesses; ++p) {
        writers.emplace_back([&, p] {
            for (int round = 0; round < kRounds; ++round) {
                // Each process owns one stage colour; the round is in its blue byte.
                char colour[8];
                std::snprintf(colour, sizeof colour, "#%02x00%02x", p * 16, round);
                const std::string tag = "w" + std::to_string(p);
                const Outcome r =
                    Finish(Start({"set", "dpi-color", std::to_string(p + 1), colour}, tag), tag);
                if (r.code != 0) {
                    ++failures[static_cast<size_t>(p)];
                    lastError[static_cast<size_t>(p)] = r.err;
                }
            }
        });
    }
    for (std::thread& t : writers) {
        t.join();
    }
    for (int p = 0; p < kProcesses; ++p) {
        EXPECT_EQ(failures[static_cast<size_t>(p)], 0) << lastError[static_cast<size_t>(p)];
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%02X00%02X", p * 16, kRounds - 1);
        const Outcome r = Exec({"get", "dpi-color"});
        EXPECT_THAT(r.out, HasSubstr(colour)) << "process " << p << "'s last change was lost";
    }
}

// --- Input that would forge output or run away -------------------------------------------

TEST_F(ReliabilityTest, NamesThatWouldForgeOutputAreRefused) {
    ASSERT_EQ(Exec({"profile", "list"}).code, 0);
    const std::string fake = "x\n* 2  fake";
    const struct {
        std::vector<std::string> words;
    } refused[] = {
        {{"profile", "rename", "1", fake}},
        {{"profile", "rename", "1", "bell\x07"}},
        {{"profile", "rename", "1", std::string(65, 'n')}},
        {{"macro", "create", fake}},
        {{"macro", "create", "\x1b[31mred"}},
        // An imported profile is named after its file.
        {{"profile", "import", "1", dir / (fake + ".xml")}},
    };
    ASSERT_EQ(Exec({"profile", "export", "2", dir / (fake + ".xml")}).code, 0);
    const std::string db = Database();
    const std::string before = Dump(db);
    for (const auto& c : refused) {
        const Outcome r = Exec(c.words);
        EXPECT_EQ(r.code, 1) << c.words.back();
        EXPECT_THAT(r.err, HasSubstr("name"));
    }
    EXPECT_EQ(Dump(db), before);
    const Outcome list = Exec({"profile", "list"});
    EXPECT_THAT(list.out, ::testing::Not(HasSubstr("fake")));
}

TEST_F(ReliabilityTest, StoredTextIsPrintedWithItsControlCharactersEscaped) {
    // Text stored before names had a rule (or by another program) still never reaches the
    // terminal raw.
    ASSERT_EQ(Exec({"macro", "create", "plain"}).code, 0);
    const std::string db = Database();
    ExecSql(db,
            "UPDATE t_profile_data SET name = 'x' || char(10) || '* 2  fake' WHERE profile = "
            "(SELECT MIN(profile) FROM t_profile_data);"
            "UPDATE t_macro_data SET name = char(27) || '[31mred' || char(10) || '99  forged';"
            "INSERT INTO t_macrorecord (macro_id, type, record_index, desc, value, delay_time) "
            "SELECT macro_id, 2, 0, 'key' || char(13) || '  forged row', 4, 0 FROM t_macro_data;");
    const struct {
        std::vector<std::string> words;
        const char* escaped;
    } cases[] = {
        {{"profile", "list"}, "x\\n* 2  fake"},
        {{"macro", "list"}, "\\x1b[31mred\\n99  forged"},
        {{"macro", "show", "1"}, "\\x1b[31mred\\n99  forged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.front() + " " + c.words[1]);
        const Outcome r = Exec(c.words);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.escaped));
        EXPECT_EQ(r.out.find_first_of(std::string("\x1b\r", 2)), std::string::npos);
        for (const char* forged : {"\n* 2", "\n99", "\n  forged"}) {
            EXPECT_THAT(r.out, ::testing::Not(HasSubstr(forged)));
        }
    }
}

// --- Values from files are checked against the settings model, rows against the rules of
// --- every import ---------------------------------------------------------------------------

TEST_F(ReliabilityTest, ImportsWithValuesOutsideTheirRuleAreRefusedNamingTheAttribute) {
    ASSERT_EQ(Exec({"set", "dpi", "800,1600,3200"}).code, 0);
    ASSERT_EQ(Exec({"macro", "create", "Reload", "--events", "r down, 30ms, r up"}).code, 0);
    ASSERT_EQ(Exec({"button", "set", "3", "macro", "Reload"}).code, 0);
    ASSERT_EQ(Exec({"profile", "export", "1", dir / "good.xml"}).code, 0);
    const std::string good = ReadFileBytes(dir / "good.xml");
    // `good` with the first `<element value="...">` given `value`.
    const auto with = [&good](const std::string& element, const std::string& value) {
        std::string text = good;
        const std::size_t at = text.find("value=\"", text.find("<" + element + " ")) + 7;
        return text.replace(at, text.find('"', at) - at, value);
    };
    // `good` with the text from `from` up to `to` (exclusive) replaced.
    const auto replaced = [&good](const std::string& from, const std::string& to, const std::string& by) {
        std::string text = good;
        const std::size_t at = text.find(from);
        return text.replace(at, text.find(to, at) - at, by);
    };
    const std::string macro =
        good.substr(good.find("<macro_item "), good.find("</Macros>") - good.find("<macro_item "));
    std::string unbound;
    for (int i = 0; i < 5000; ++i) {
        std::string copy = macro;
        const std::size_t id = copy.find("macro_id=\"") + 10;
        unbound += copy.replace(id, copy.find('"', id) - id, std::to_string(1000 + i));
    }
    std::string longEvents = "<record_item>";
    for (int i = 0; i < 101; ++i) {
        longEvents += R"(<item type="2" value="65"/><item type="3" value="65"/>)";
    }
    const std::string macroFile =
        R"(<?xml version="1.0" encoding="UTF-8"?><macro><macroinfo macro_name="m" macro_type="0" )"
        R"(play_times="99999999999" delay_type="1" delay_time="0"/><macroitems/></macro>)";
    const struct {
        const char* kind;
        std::string text;
        const char* named;
    } cases[] = {
        {"profile", with("DPI2", "abc"), "DPI2 value: 'abc'"},
        {"profile", with("DPI2", "-400"), "DPI2 value: '-400'"},
        {"profile", with("DPI2", "99999999999"), "DPI2 value: '99999999999'"},
        {"profile", with("report_rate", "-1"), "report_rate value: '-1'"},
        {"profile", with("button_respondtime", "-5"), "button_respondtime value: '-5'"},
        {"macro", macroFile, "play_times: '99999999999'"},
        // What no import takes: the primary button, a missing section, macros no button
        // plays, a macro longer than the mouse holds.
        {"profile",
         replaced("<keyitems>", "</keyitems>",
                  "<keyitems><item key_code=\"0\" macro_type=\"2\" "
                  "macro_value=\"4\" macro_value2=\"3\"/>"),
         "key_code 0 is the primary button"},
        {"profile", replaced("<keyitems>", "<Lightitems ", ""), "the keyitems section is missing"},
        {"profile", replaced("<Mouse>", "<Macros>", ""), "the Mouse section is missing"},
        {"profile", replaced("</Macros>", "</Macros>", unbound), "(macro_id 1000) is played by no button"},
        {"profile", replaced("<record_item>", "</record_item>", longEvents),
         "202 key and button events; the mouse holds at most 101"},
    };
    const std::string db = Database();
    const std::string before = Dump(db);
    const std::string mouse = ReadFileBytes(state);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        WriteFileBytes(dir / "bad.xml", c.text);
        fs::remove(trace);
        const Outcome r = Exec(std::string(c.kind) == "profile"
                                   ? std::vector<std::string>{"profile", "import", "1", dir / "bad.xml"}
                                   : std::vector<std::string>{"macro", "import", dir / "bad.xml"});
        EXPECT_EQ(r.code, 1);
        EXPECT_THAT(r.err, HasSubstr(c.named));
        EXPECT_THAT(SettingsFrames(), ::testing::IsEmpty());
        EXPECT_EQ(Dump(db), before);
        EXPECT_EQ(ReadFileBytes(state), mouse);
    }
    // The exported file itself goes in.
    EXPECT_EQ(Exec({"profile", "import", "1", dir / "good.xml"}).code, 0);
}

// --- Files that cannot be what they claim are refused before they are read ---------------

TEST_F(ReliabilityTest, FirmwareImagesAreCheckedBeforeReading) {
    ASSERT_EQ(Exec({"get", "dpi"}).code, 0);
    WriteFileBytes(dir / "20mb.bin", std::string(20u << 20, '\x5a'));
    // 8 GiB that take no room: read, they would not fit in memory.
    const int sparse = open((dir / "8gib.bin").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(ftruncate(sparse, 8ll << 30), 0);
    close(sparse);
    ASSERT_EQ(mkfifo((dir / "fifo.bin").c_str(), 0600), 0);  // read, it waits for a writer
    fs::create_directory(dir / "folder.bin");
    const struct {
        std::string image;
        const char* says;
    } cases[] = {
        {dir / "20mb.bin", "larger than the mouse's upgrade interface takes"},
        {dir / "8gib.bin", "larger than the mouse's upgrade interface takes"},
        {"/dev/zero", "is a device, not a regular file"},
        {dir / "fifo.bin", "is a pipe (FIFO), not a regular file"},
        {dir / "folder.bin", "is a directory, not a file"},
        {dir / "missing.bin", "does not exist"},
    };
    const std::string mouse = ReadFileBytes(state);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        fs::remove(trace);
        const Outcome r = FinishWithin(
            Start({"firmware", "flash", c.image, "--allow-unsigned", "--yes"}, "flash"), "flash", 20);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says));
        EXPECT_THAT(WrittenFrames(), ::testing::IsEmpty());
        EXPECT_EQ(ReadFileBytes(state), mouse);
    }
}

// --- What killed runs leave behind, and paths that cannot hold the settings --------------

TEST_F(ReliabilityTest, TemporaryFilesOfKilledRunsAreRemovedAtTheNextStart) {
    const ScopedEnv cache("XDG_CACHE_HOME", home.Root() + "/cache");
    const std::string downloads = home.Root() + "/cache/Whisker/updates";
    fs::create_directories(downloads);
    ASSERT_EQ(Exec({"get", "dpi"}).code, 0);
    const pid_t ended = Spawn({"/bin/true"}, "true");
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const std::string dead = std::to_string(ended);
    const std::string alive = std::to_string(getpid());
    const std::string config = home.ConfigHome() + "/Whisker";
    for (const std::string& name : {"state.json.tmp-" + dead + "-0", "state.json.tmp-" + alive + "-0"}) {
        WriteFileBytes(dir / name, "{");
    }
    for (const std::string& name : {"registry.ini.tmp-" + dead + "-3", "registry.ini.tmp-" + alive + "-3"}) {
        WriteFileBytes(config + "/" + name, "[");
    }
    // A download killed midway, and one another process is still writing.
    for (const std::string& name :
         {".whisker-2.0-linux-amd64.zip.part-" + dead, ".mouse-version.part-" + alive}) {
        WriteFileBytes(downloads + "/" + name, "PK");
    }
    ASSERT_EQ(Exec({"get", "dpi"}).code, 0);
    // A process that still runs may yet rename its file: only the ended one's go.
    EXPECT_EQ(NamesStartingWith(dir.Path(), "state.json.tmp-"),
              std::vector<std::string>{"state.json.tmp-" + alive + "-0"});
    EXPECT_EQ(NamesStartingWith(config, "registry.ini.tmp-"),
              std::vector<std::string>{"registry.ini.tmp-" + alive + "-3"});
    EXPECT_EQ(NamesStartingWith(downloads, "."), std::vector<std::string>{".mouse-version.part-" + alive});
}

// Every file Whisker reads may be a pipe that never ends, a device that never stops, or
// far larger than its kind: each run ends at once and names the file; where the file is
// one the run cannot do without, nothing is sent.
TEST_F(ReliabilityTest, FilesThatNeverEndAreRefusedNamingThem) {
    const std::string installation = dir / "installation";
    fs::copy(ShareDir(), installation, fs::copy_options::recursive);
    const ScopedEnv module("WHISKER_MODULE_FOLDER", installation + "/");
    ASSERT_EQ(Exec({"set", "dpi", "800,1600,3200"}).code, 0);
    const std::string registry = home.ConfigHome() + "/Whisker/registry.ini";
    const std::string pack = installation + "/language/1033.lan";
    const std::string description = installation + "/device/whisker_m1.xml";
    const std::string catalogue = installation + "/config.xml";
    const std::string oversized = std::string(5 * 1024 * 1024, 'x');
    const struct {
        const char* file;
        std::string path;
        int code;
        std::string says;  // for every kind of endless file
    } files[] = {
        {"preferences", registry, kExitStore, "the preferences file '" + registry + "'"},
        {"language pack", pack, 0, "the language pack '" + pack + "'"},
        {"mouse description", description, 4, "the mouse description '" + description + "'"},
        {"catalogue", catalogue, 4, "config.xml"},
        {"state file", state, -2, "state"},  // its own rule: -2 is any code, the run must end
    };
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } kinds[] = {
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
        {"5 MiB", [&oversized](const std::string& path) { WriteFileBytes(path, oversized); }},
    };
    for (const auto& file : files) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(file.file) + " as a " + kind.name);
            const std::string kept = dir / "kept";
            fs::rename(file.path, kept);
            kind.make(file.path);
            fs::remove(trace);
            const Outcome r = FinishWithin(Start({"set", "dpi", "1000,2000,3000"}, "endless"), "endless", 20);
            fs::remove(file.path);
            fs::rename(kept, file.path);
            ASSERT_NE(r.code, -1) << "the run did not end: " << r.err;
            if (file.code != -2) {
                EXPECT_EQ(r.code, file.code) << r.err;
                EXPECT_THAT(r.err, HasSubstr(file.says));
            }
            if (r.code != 0) {
                EXPECT_THAT(SettingsFrames(), ::testing::IsEmpty());
            }
            for (const std::string& aside : NamesStartingWith(dir.Path(), "state.json.broken-")) {
                fs::remove(dir / aside);
            }
        }
    }
    const Outcome r = Exec({"get", "dpi"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(ReliabilityTest, PathsThatCannotHoldTheSettingsAreErrorsNamingThem) {
    const std::string ctl = BinDir() + "whiskerctl";
    const std::string config = home.ConfigHome() + "/Whisker";
    const std::string data = home.DataHome() + "/Whisker Files";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string blocker;  // made a regular file before the run, when not empty
        int code;
        std::string says;
    } cases[] = {
        {"state file in a missing folder",
         {ctl, "--simulate=" + (dir / "absent/state.json"), "set", "dpi", "800"},
         "",
         1,
         "its folder '" + (dir / "absent") + "' does not exist"},
        {"state file naming a folder",
         {ctl, "--simulate=" + dir.Path(), "set", "dpi", "800"},
         "",
         1,
         "is a folder"},
        {"configuration folder is a file", Args({"set", "dpi", "800"}), config, 5,
         "the configuration folder '" + config + "/'"},
        {"data folder is a file", Args({"set", "dpi", "800"}), data, 5, "the data folder '" + data + "/'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.blocker.empty()) {
            fs::remove_all(c.blocker);
            WriteFileBytes(c.blocker, "");
        }
        fs::remove(trace);
        const Outcome r = Finish(Spawn(c.args, "paths"), "paths");
        if (!c.blocker.empty()) {
            fs::remove(c.blocker);
        }
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says));
        EXPECT_THAT(WrittenFrames(), ::testing::IsEmpty());
        EXPECT_FALSE(fs::exists(dir / "absent"));
        EXPECT_FALSE(fs::exists("db")) << "no database beside the working folder";
    }
}

}  // namespace
}  // namespace whisker::test
