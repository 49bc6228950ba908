#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>

#include "StoreFixture.h"
#include "descriptions/ConfigKeys.h"
#include "platform/Folders.h"
#include "platform/TraceLog.h"
#include "storage/SQLiteAutoTransaction.h"
#include "storage/SQLiteStatement.h"

namespace whisker::test {
namespace {

namespace fs = std::filesystem;

using DatabaseLayerTest = StoreFixture;

// The stored format: every table and index in creation order, and every column by
// position with its declared type. Another version of the program reads rows by position.
TEST_F(DatabaseLayerTest, NewFileHoldsExactlyTheSchemaAndNoRows) {
    // For a fresh folder the report must show a created file and no kept damaged file.
    DatabaseOpenReport report;
    ASSERT_TRUE(store_.OpenProductDatabase(DataFolder(), "mouse", &report));
    EXPECT_TRUE(report.created);
    EXPECT_TRUE(report.brokenFileKeptAs.empty());
    EXPECT_EQ(store_.Path(), DatabaseFile());

    RawDatabase raw(DatabaseFile());
    // Ordering by rowid gives creation order; names starting with sqlite_ are SQLite's own tables,
    // such as the one AUTOINCREMENT keeps.
    EXPECT_EQ(
        raw.Rows("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"),
        (std::vector<std::string>{
            "table|t_configdata", "table|t_profile_data", "index|profileindex", "table|t_key_macro_data",
            "index|keyindex", "table|t_key_otherdata", "index|otheridindex", "table|t_macro_data",
            "index|macroidindex", "table|t_macrorecord", "index|macrorecordindex", "table|t_light_data",
            "index|lightindex", "table|t_key_light_data", "index|keylightindex", "table|t_pending_write"}));

    const struct {
        const char* table;
        std::vector<std::string> columns;  // name|type|pk
    } kTables[] = {
        {"t_configdata", {"config_id|INTEGER|1", "profile|INTEGER|0", "key|TEXT|0", "value|TEXT|0"}},
        {"t_profile_data",
         {"profile|INTEGER|1", "name|TEXT|0", "status|INTEGER|0", "app|TEXT|0", "type|INTEGER|0"}},
        {"t_key_macro_data",
         {"key_id|INTEGER|1", "profile|INTEGER|0", "fn_layer|INTEGER|0", "key_code|INTEGER|0",
          "layout_value|INTEGER|0", "layout_desc|TEXT|0", "macro_type|INTEGER|0", "macro_value|INTEGER|0",
          "macro_value2|INTEGER|0", "macro_value3|INTEGER|0", "macro_desc|TEXT|0"}},
        {"t_key_otherdata", {"macro_value|INTEGER|1", "macro_desc|TEXT|0", "param|TEXT|0", "type|INTEGER|0"}},
        {"t_macro_data",
         {"macro_id|INTEGER|1", "name|TEXT|0", "play_type|INTEGER|0", "play_times|INTEGER|0",
          "delay_type|INTEGER|0", "delay_time|INTEGER|0"}},
        {"t_macrorecord",
         {"record_id|INTEGER|1", "macro_id|INTEGER|0", "type|INTEGER|0", "record_index|INTEGER|0",
          "desc|TEXT|0", "value|INTEGER|0", "delay_time|INTEGER|0"}},
        {"t_light_data",
         {"light_id|INTEGER|1", "profile|INTEGER|0", "name|TEXT|0", "mode|INTEGER|0", "brightness|INTEGER|0",
          "speed|INTEGER|0", "direction|INTEGER|0", "colorful|INTEGER|0", "colorindex|INTEGER|0",
          "color_value1|INTEGER|0", "color_value2|INTEGER|0", "color_value3|INTEGER|0",
          "color_value4|INTEGER|0", "color_value5|INTEGER|0", "color_value6|INTEGER|0",
          "color_value7|INTEGER|0", "config_func|INTEGER|0", "reserved|INTEGER|0", "status|INTEGER|0"}},
        {"t_key_light_data",
         {"keylight_id|INTEGER|1", "profile|INTEGER|0", "light_id|INTEGER|0", "key_code|INTEGER|0",
          "key_rgb|INTEGER|0"}},
        {"t_pending_write", {"pending_id|INTEGER|1", "part|INTEGER|0"}},
    };
    for (const auto& table : kTables) {
        SCOPED_TRACE(table.table);
        EXPECT_EQ(
            raw.Rows(std::string("SELECT name, type, pk FROM pragma_table_info('") + table.table + "')"),
            table.columns);
        // A new file has the tables but no rows at all.
        EXPECT_EQ(raw.Single(std::string("SELECT count(*) FROM ") + table.table), "0");
    }
    // Every key column autoincrements, so ids are never reused after a delete.
    EXPECT_EQ(raw.Single("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%PRIMARY KEY AUTOINCREMENT%'"),
              "9");
}

// A file of an older version lacks the record of owed writes: it gets the table without a
// notice (nothing of the user's was lost) and keeps everything else.
TEST_F(DatabaseLayerTest, AnOlderFileGetsTheRecordOfOwedWritesSilently) {
    OpenStore();
    const ProfileId profile = store_.AddProfile("P", "");
    ASSERT_TRUE(store_.SetConfigValue(profile, config::kReportRate, "8"));
    store_.CloseProductDatabase();
    // The store is closed first, so the table is dropped on a file no store connection holds.
    RawDatabase(DatabaseFile()).Exec("DROP TABLE t_pending_write");

    DatabaseOpenReport report;
    ASSERT_TRUE(store_.OpenProductDatabase(DataFolder(), "mouse", &report));
    // Adding the missing table produces no notice, and the earlier value is still read back.
    EXPECT_EQ(report.Notice(), "");
    std::string value;
    EXPECT_TRUE(store_.GetConfigValue(profile, config::kReportRate, value));
    EXPECT_EQ(value, "8");
    // The added table works at once: part 11 is recorded and listed back.
    EXPECT_TRUE(store_.MarkPendingWrite(11));
    std::vector<int> parts;
    EXPECT_TRUE(store_.ListPendingWrites(parts));
    EXPECT_EQ(parts, std::vector<int>{11});
}

// What a write forgets once the mouse acknowledged it: its parts up to the record it
// started with, never a change stored while it ran, and every part after a whole write.
TEST_F(DatabaseLayerTest, OwedWritesAreForgottenOnlyUpToTheRecordAWriteStartedWith) {
    OpenStore();
    // A part marked twice is listed once: marks 6, 9, 6 list as {6, 9}.
    ASSERT_TRUE(store_.MarkPendingWrite(6));
    ASSERT_TRUE(store_.MarkPendingWrite(9));
    ASSERT_TRUE(store_.MarkPendingWrite(6));
    std::vector<int> parts;
    int last = 0;
    // last receives the newest record at listing time, the point a write starting now would clear
    // up to.
    ASSERT_TRUE(store_.ListPendingWrites(parts, &last));
    EXPECT_EQ(parts, (std::vector<int>{6, 9}));
    ASSERT_TRUE(store_.MarkPendingWrite(6));  // stored while the write ran

    // Clearing part 6 up to last leaves it owed, because it was marked again after last.
    ASSERT_TRUE(store_.ClearPendingWrites({6}, last));
    ASSERT_TRUE(store_.ListPendingWrites(parts));
    EXPECT_EQ(parts, (std::vector<int>{6, 9}));
    int newest = 0;
    ASSERT_TRUE(store_.ListPendingWrites(parts, &newest));
    // With newest taken after that mark, clearing 6 removes it and leaves 9.
    ASSERT_TRUE(store_.ClearPendingWrites({6}, newest));
    ASSERT_TRUE(store_.ListPendingWrites(parts));
    EXPECT_EQ(parts, std::vector<int>{9});
    // An empty part list with a record clears every part up to that record.
    ASSERT_TRUE(store_.ClearPendingWrites({}, newest));
    ASSERT_TRUE(store_.ListPendingWrites(parts));
    EXPECT_TRUE(parts.empty());
}

TEST_F(DatabaseLayerTest, ConnectionWaitsForCommitsToReachTheDisk) {
    OpenStore();
    SQLiteStatement statement;
    ASSERT_EQ(store_.Prepare(statement, "PRAGMA synchronous"), SQLITE_OK);
    ASSERT_EQ(statement.Step(), SQLITE_ROW);
    // synchronous 2 is FULL, so a commit returns only after its data is synced to disk.
    EXPECT_EQ(statement.ColumnInt(0), 2);  // FULL
    ASSERT_EQ(store_.Prepare(statement, "PRAGMA journal_mode"), SQLITE_OK);
    ASSERT_EQ(statement.Step(), SQLITE_ROW);
    EXPECT_EQ(statement.ColumnText(0), "delete");  // the rollback journal every version reads
}

// A file written by another version may hold more than this one knows; it is opened as
// it is, and the schema is not run again.
TEST_F(DatabaseLayerTest, ExistingFileWithExtraTableAndRowsOpensUnchanged) {
    // Builds a file as another version might leave it: an extra table with a row, an unknown
    // config key, one known key deleted and an index dropped.
    OpenStore();
    const ProfileId profile = store_.AddProfile("P", "");
    store_.CloseProductDatabase();
    {
        RawDatabase raw(DatabaseFile());
        raw.Exec(
            "CREATE TABLE t_future (x INTEGER); INSERT INTO t_future VALUES (7);"
            "INSERT INTO t_configdata (profile, key, value) VALUES (1, 'future_key', '5');"
            "DELETE FROM t_configdata WHERE key = 'dpi_group7_value';"
            "DROP INDEX keyindex;");
    }
    DatabaseOpenReport report;
    ASSERT_TRUE(store_.OpenProductDatabase(DataFolder(), "mouse", &report));
    EXPECT_FALSE(report.created);
    std::string value;
    EXPECT_TRUE(store_.GetConfigValue(profile, "future_key", value));
    EXPECT_EQ(value, "5");
    EXPECT_TRUE(store_.SetConfigValue(profile, config::kReportRate, "1"));
    EXPECT_TRUE(store_.GetConfigValue(profile, config::kReportRate, value));
    EXPECT_EQ(value, "1");
    // The missing key stays missing: the store only updates rows.
    EXPECT_TRUE(store_.SetConfigValue(profile, config::StageKey(7, config::kStageValue), "3"));
    EXPECT_FALSE(store_.GetConfigValue(profile, config::StageKey(7, config::kStageValue), value));
    RawDatabase raw(DatabaseFile());
    // The dropped index is not recreated and the unknown table keeps its row, so the schema was
    // not run again.
    EXPECT_EQ(raw.Single("SELECT count(*) FROM sqlite_master WHERE name = 'keyindex'"), "0");
    EXPECT_EQ(raw.Single("SELECT x FROM t_future"), "7");
}

TEST_F(DatabaseLayerTest, ReopeningAnOpenDatabaseKeepsTheConnection) {
    OpenStore();
    SQLiteAutoTransaction outer(&store_);
    ASSERT_TRUE(store_.InTransaction());
    // Opening the same product again succeeds without reconnecting, which would have dropped the
    // open transaction.
    EXPECT_TRUE(store_.OpenProductDatabase(DataFolder(), "mouse"));
    EXPECT_TRUE(store_.InTransaction());  // same connection, transaction untouched
    // The rollback ends the transaction, so the AddProfile below commits on its own.
    store_.Execute("ROLLBACK");

    // Another product's file without closing first: the connection moves to it.
    store_.AddProfile("mouse profile", "");
    // Switching to another product without closing moves the connection to that file, which has no
    // profiles.
    ASSERT_TRUE(store_.OpenProductDatabase(DataFolder(), "other"));
    std::vector<ProfileRecord> profiles;
    EXPECT_EQ(store_.ListProfiles(profiles), 0);
    // Back on mouse, the profile added before the switch is still there, so it had been committed.
    ASSERT_TRUE(store_.OpenProductDatabase(DataFolder(), "mouse"));
    EXPECT_EQ(store_.ReadProfileName(1), "mouse profile");
}

TEST_F(DatabaseLayerTest, EveryOperationWithoutAConnectionFailsQuietly) {
    EXPECT_FALSE(store_.IsOpened());
    // Output arguments start non-empty so the test can see whether failed calls clear them.
    std::string text = "stale";
    std::vector<ProfileRecord> profiles(1);
    std::vector<KeyAssignment> keys(1);
    std::vector<LightSetting> lights(1);
    std::vector<Macro> macros(1);
    std::vector<MacroEvent> events(1);
    KeyAssignment key;
    key.macro_value = 1;
    LightSetting light;
    Macro macro;

    EXPECT_EQ(store_.AddProfile("P", ""), 0);
    EXPECT_FALSE(store_.RenameProfile(1, "x"));
    EXPECT_EQ(store_.ListProfiles(profiles), 0);
    EXPECT_TRUE(profiles.empty());
    EXPECT_FALSE(store_.SetActiveProfile(1));
    EXPECT_EQ(store_.GetActiveProfile(), 0);
    EXPECT_FALSE(store_.SetConfigValue(1, config::kDpiIndex, "1"));
    EXPECT_FALSE(store_.GetConfigValue(1, config::kDpiIndex, text));
    // The stale text is replaced by an empty string even though the read failed.
    EXPECT_EQ(text, "");
    EXPECT_EQ(store_.ReadProfileName(1), "");
    EXPECT_EQ(store_.SetKeyAssignment(key), 0);
    EXPECT_FALSE(store_.GetKeyAssignment(1, 0, key));
    EXPECT_EQ(store_.ListKeyAssignments(1, keys), 0);
    EXPECT_FALSE(store_.DeleteKeyAssignments(1));
    EXPECT_EQ(store_.AddLight(light), 0);
    EXPECT_FALSE(store_.UpdateLight(0, light));
    EXPECT_EQ(store_.GetActiveLightMode(1), 0);
    EXPECT_EQ(store_.ListLights(1, lights), 0);
    EXPECT_EQ(store_.CountLights(1), 0);
    EXPECT_EQ(store_.AddMacro("m"), 0);
    EXPECT_FALSE(store_.GetMacro(1, macro));
    EXPECT_EQ(store_.ListMacros(macros), 0);
    EXPECT_EQ(store_.ListMacroEvents(1, events), 0);
    // AddMacroEvents returns nothing, so all the test can check is that the call returns.
    store_.AddMacroEvents({MacroEvent{}});
    EXPECT_FALSE(store_.DeleteMacro(1));
    EXPECT_EQ(store_.LastInsertId(), -1);
    SQLiteStatement statement;
    // Prepare reports SQLITE_MISUSE. The statement then holds nothing, answering MISUSE to bind
    // and step and an empty string to ColumnText.
    EXPECT_EQ(store_.Prepare(statement, "SELECT 1"), SQLITE_MISUSE);
    EXPECT_EQ(statement.BindInt(1, 1), SQLITE_MISUSE);
    EXPECT_EQ(statement.Step(), SQLITE_MISUSE);
    EXPECT_EQ(statement.ColumnText(0), "");
}

TEST_F(DatabaseLayerTest, StatementOnAMissingTableFailsWithoutCrashing) {
    OpenStore();
    SQLiteStatement statement;
    // Prepare fails on a missing table and leaves the statement empty, so later calls get MISUSE
    // rather than using a statement that was never made.
    EXPECT_NE(store_.Prepare(statement, "SELECT * FROM t_nothing WHERE a = ?"), SQLITE_OK);
    EXPECT_FALSE(statement.HoldsStatement());
    EXPECT_EQ(statement.BindText(1, "x"), SQLITE_MISUSE);
    EXPECT_EQ(statement.Step(), SQLITE_MISUSE);
}

// Store operations that write several rows open their own transaction; called inside a
// caller's transaction they must join it rather than commit it half-way.
TEST_F(DatabaseLayerTest, TransactionsNestByJoiningTheOuterOne) {
    OpenStore();
    {
        SQLiteAutoTransaction outer(&store_);
        ASSERT_TRUE(outer.IsActive());
        // AddProfile writes several rows in its own transaction; inside outer it must join, so the
        // connection is still in a transaction afterwards.
        const ProfileId profile = store_.AddProfile("inside", "");
        EXPECT_NE(profile, 0);
        EXPECT_TRUE(store_.InTransaction()) << "the inner operation committed the outer transaction";
        // Rolling back discards the profile; the count below shows it was never committed.
        store_.Execute("ROLLBACK");
    }
    std::vector<ProfileRecord> profiles;
    EXPECT_EQ(store_.ListProfiles(profiles), 0) << "rolled-back rows were committed";
    {
        SQLiteAutoTransaction transaction(&store_);
        // The constructor has already begun the transaction, so a second Begin returns false.
        EXPECT_FALSE(transaction.Begin());  // already active
        EXPECT_TRUE(transaction.End());
        EXPECT_FALSE(store_.InTransaction());
        // End commits once; a second End has nothing left to end.
        EXPECT_FALSE(transaction.End());
    }
    // Without a store the transaction never becomes active.
    SQLiteAutoTransaction detached(nullptr);
    EXPECT_FALSE(detached.IsActive());
}

TEST_F(DatabaseLayerTest, MissingFolderFailsWithoutCreatingAnything) {
    SettingsDatabase store;
    const std::string missing = DataFolder() + "nowhere/";
    EXPECT_FALSE(store.OpenProductDatabase(missing, "mouse"));
    EXPECT_FALSE(store.IsOpened());
    // The missing folder is not created, and the store stays unusable.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(store.AddProfile("P", ""), 0);
}

// Damaged files: never deleted, kept beside the fresh database under a dated name.
class BrokenFileTest : public StoreFixture {
protected:
    // Lists files in the data folder's db subfolder whose names contain .broken-.
    std::vector<fs::path> KeptFiles() const {
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(DataFolder() + "db")) {
            if (entry.path().filename().string().find(".broken-") != std::string::npos) {
                kept.push_back(entry.path());
            }
        }
        return kept;
    }

    // Opens the damaged file and checks it was moved aside exactly once under the database name
    // plus .broken- and a fixed-length stamp. Also checks its bytes are unchanged, the report
    // names it and the fresh file works.
    void ExpectReplacedKeeping(const std::string& originalBytes) {
        DatabaseOpenReport report;
        ASSERT_TRUE(store_.OpenProductDatabase(DataFolder(), "mouse", &report));
        EXPECT_TRUE(report.created);
        EXPECT_TRUE(report.damaged);
        const std::vector<fs::path> kept = KeptFiles();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(report.brokenFileKeptAs, kept[0].string());
        const std::string name = kept[0].filename().string();
        // mouse_data1.db.broken-yyyymmdd-hhmmss
        EXPECT_EQ(name.rfind("mouse_data1.db.broken-", 0), 0u) << name;
        // Comparing lengths pins the stamp's width without depending on the clock.
        EXPECT_EQ(name.size(), std::string("mouse_data1.db.broken-20260101-120000").size()) << name;
        EXPECT_EQ(ReadFileBytes(kept[0].string()), originalBytes);
        // The fresh file works.
        EXPECT_NE(store_.AddProfile("P", ""), 0);
        RawDatabase raw(DatabaseFile());
        EXPECT_EQ(raw.Single("PRAGMA integrity_check"), "ok");
    }
};

TEST_F(BrokenFileTest, FileOfRandomBytesIsKeptAsideAndReplaced) {
    // The fixed seed 7 makes the random file the same on every run.
    std::mt19937 random(7);
    std::string bytes(8192, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    WriteFileBytes(DatabaseFile(), bytes);
    std::string traced;
    // Trace lines are captured so the test can see that the damage was logged.
    SetTraceSink([&traced](int, const std::string& line) { traced += line; });
    ExpectReplacedKeeping(bytes);
    // The sink is reset before traced, which the lambda captures by reference, goes out of scope.
    SetTraceSink({});
    EXPECT_NE(traced.find("damaged"), std::string::npos);
}

TEST_F(BrokenFileTest, TruncatedDatabaseIsKeptAsideAndReplaced) {
    OpenStore();
    // Forty profiles grow the file past 16384 bytes, as checked below, before it is cut to its
    // first half.
    for (int i = 0; i < 40; ++i) {
        store_.AddProfile("profile " + std::to_string(i), "");
    }
    store_.CloseProductDatabase();
    const std::string whole = ReadFileBytes(DatabaseFile());
    ASSERT_GT(whole.size(), 16384u);
    const std::string truncated = whole.substr(0, whole.size() / 2);
    WriteFileBytes(DatabaseFile(), truncated);
    ExpectReplacedKeeping(truncated);
}

TEST_F(BrokenFileTest, HealthyAndEmptyFilesAreNotMovedAside) {
    // An empty file is opened as a new database, and the store writes to it.
    WriteFileBytes(DatabaseFile(), "");  // a creation that never got its tables
    DatabaseOpenReport report;
    ASSERT_TRUE(store_.OpenProductDatabase(DataFolder(), "mouse", &report));
    EXPECT_TRUE(report.created);
    EXPECT_NE(store_.AddProfile("P", ""), 0);
    store_.CloseProductDatabase();
    // On reopening the now healthy file: not created, not damaged, nothing kept, and the profile
    // written before is read back.
    ASSERT_TRUE(store_.OpenProductDatabase(DataFolder(), "mouse", &report));
    EXPECT_FALSE(report.created);
    EXPECT_FALSE(report.damaged);
    EXPECT_TRUE(report.brokenFileKeptAs.empty());
    EXPECT_TRUE(KeptFiles().empty());
    EXPECT_EQ(store_.ReadProfileName(1), "P");
}

}  // namespace
}  // namespace whisker::test
