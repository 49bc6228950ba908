#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "StoreFixture.h"
#include "descriptions/ConfigKeys.h"

// Store failures reach the caller: counted for the thread with a text for the user, and a
// multi-row write that fails half-way keeps nothing.
namespace whisker::test {
namespace {

using StoreFailureTest = StoreFixture;

TEST_F(StoreFailureTest, AFailedKeyRollsBackTheWholeChangeAndIsReported) {
    OpenStore();
    const ProfileId profile = store_.AddProfile("p", "");
    ASSERT_NE(profile, 0);
    {
        RawDatabase raw(DatabaseFile());
        raw.Exec(
            "CREATE TRIGGER refuse BEFORE UPDATE ON t_configdata WHEN NEW.key = 'dpi_index' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    const StoreCheck check;
    EXPECT_FALSE(store_.SetConfigValues(profile, {{config::kDpiCount, "3"},
                                                  {config::StageKey(0, config::kStageValue), "1000"},
                                                  {config::kDpiIndex, "2"}}));
    EXPECT_TRUE(check.Failed());
    EXPECT_NE(check.What().find(DatabaseFile()), std::string::npos) << check.What();
    std::string value;
    ASSERT_TRUE(store_.GetConfigValue(profile, config::kDpiCount, value));
    EXPECT_EQ(value, "6");  // the keys before the failed one were not kept either
    ASSERT_TRUE(store_.GetConfigValue(profile, config::StageKey(0, config::kStageValue), value));
    EXPECT_EQ(value, "800");

    // A later change without the refused key is stored, and the connection is not left
    // inside a transaction.
    const StoreCheck after;
    EXPECT_TRUE(store_.SetConfigValues(profile, {{config::kDpiCount, "3"}}));
    EXPECT_FALSE(after.Failed());
    EXPECT_FALSE(store_.InTransaction());
}

TEST_F(StoreFailureTest, MissingTablesComeBackWithDefaultsAndAreReported) {
    OpenStore();
    const ProfileId profile = store_.AddProfile("p", "");
    store_.CloseProductDatabase();
    {
        RawDatabase raw(DatabaseFile());
        raw.Exec("DROP TABLE t_configdata");
        raw.Exec("DROP TABLE t_light_data");
    }
    DatabaseOpenReport report;
    ASSERT_TRUE(store_.OpenProductDatabase(DataFolder(), "mouse", &report));
    EXPECT_EQ(report.restoredTables, (std::vector<std::string>{"t_configdata", "t_light_data"}));
    EXPECT_NE(report.Notice().find("t_configdata"), std::string::npos);
    std::string value;
    ASSERT_TRUE(store_.GetConfigValue(profile, config::kDpiCount, value));
    EXPECT_EQ(value, "6");
}

TEST_F(StoreFailureTest, OperationsWithoutAnOpenFileFailAndSaySo) {
    const StoreCheck check;
    std::string value;
    EXPECT_FALSE(store_.GetConfigValue(1, config::kDpiCount, value));
    EXPECT_FALSE(store_.SetConfigValues(1, {{config::kDpiCount, "3"}}));
    EXPECT_TRUE(check.Failed());
    EXPECT_FALSE(check.What().empty());
}

// A write answers with its own failure: the cause of this write (file and reason), not the
// first failure the thread happened to count before it.
TEST_F(StoreFailureTest, AFailedWriteReturnsItsOwnCause) {
    OpenStore();
    const ProfileId profile = store_.AddProfile("p", "");
    ASSERT_NE(profile, 0);
    {
        RawDatabase raw(DatabaseFile());
        raw.Exec(
            "CREATE TRIGGER refuse_key BEFORE UPDATE ON t_configdata WHEN NEW.key = 'dpi_index' "
            "BEGIN SELECT RAISE(ABORT, 'no such stage'); END;");
        raw.Exec(
            "CREATE TRIGGER refuse_name BEFORE UPDATE ON t_profile_data WHEN NEW.name = '' "
            "BEGIN SELECT RAISE(ABORT, 'a profile needs a name'); END;");
    }
    const StoreCheck check;
    const Status key = store_.SetConfigValues(profile, {{"dpi_count", "3"}, {"dpi_index", "2"}});
    const Status name = store_.RenameProfile(profile, "");
    ASSERT_FALSE(key);
    ASSERT_FALSE(name);
    EXPECT_EQ(key.Code(), ErrorCode::kStore);
    EXPECT_NE(key.Message().find("no such stage"), std::string::npos) << key.Message();
    EXPECT_EQ(name.Code(), ErrorCode::kStore);
    EXPECT_NE(name.Message().find("a profile needs a name"), std::string::npos) << name.Message();
    EXPECT_NE(name.Message().find(DatabaseFile()), std::string::npos) << name.Message();
    // The thread's tally still tells a caller that asks once for the whole unit.
    EXPECT_TRUE(check.Failed());
    EXPECT_EQ(check.What(), key.Message());

    const Status multi = store_.ReplaceMacroEvents(store_.AddMacro("m"), {MacroEvent{}});
    EXPECT_TRUE(multi) << multi.Message();
    Status closed;
    store_.CloseProductDatabase();
    closed = store_.SetActiveLightMode(profile, 1);
    EXPECT_EQ(closed.Code(), ErrorCode::kStore);
    EXPECT_FALSE(closed.Message().empty());
}

}  // namespace
}  // namespace whisker::test
