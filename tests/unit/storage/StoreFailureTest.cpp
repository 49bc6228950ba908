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

}  // namespace
}  // namespace whisker::test
