/*
 * Tests the SettingsDatabase profile and config tables on a freshly opened file, checking results
 * both through the store and directly with RawDatabase. A new profile comes with a fixed set of 39
 * config rows, and later writes only update those rows. An unknown key is a failure and undoes the
 * whole multi-key change. The tests also pin down the single active profile, the ordering of
 * ListProfiles, names of any script or punctuation, and what happens when a key's row appears
 * twice.
 */
#include <gtest/gtest.h>

#include <string>

#include "StoreFixture.h"
#include "descriptions/ConfigKeys.h"

namespace whisker::test {
namespace {

class ProfileStoreTest : public StoreFixture {
protected:
    // Each test starts with the default "mouse" database already open.
    void SetUp() override { OpenStore(); }
};

TEST_F(ProfileStoreTest, NewProfileGetsTheThirtyNineDefaultRowsInOrder) {
    const ProfileId profile = store_.AddProfile("Gaming", "");
    // The first profile in an empty file gets id 1.
    ASSERT_EQ(profile, 1);
    RawDatabase raw(DatabaseFile());
    // Columns are joined by '|'; the empty fourth column is the app text passed as "".
    EXPECT_EQ(raw.Rows("SELECT * FROM t_profile_data"), std::vector<std::string>{"1|Gaming|0||0"});
    const std::vector<std::string> rows =
        raw.Rows("SELECT key, value FROM t_configdata WHERE profile = 1 ORDER BY config_id");
    ASSERT_EQ(rows.size(), 39u);
    // The rows are ordered by config_id, so each seed key has a fixed position: index 17, index 33
    // and the last are sampled.
    EXPECT_EQ(rows.front(), "version|1.0.1");
    EXPECT_EQ(rows[17], "dpi_group0_value|800");
    EXPECT_EQ(rows[33], "dpi_group8_rgb|2139135");
    EXPECT_EQ(rows.back(), "doubleclick_time|550");
    // A distinct count equal to the row count shows that no key appears twice in the seed.
    EXPECT_EQ(raw.Single("SELECT count(DISTINCT key) FROM t_configdata"), "39");
}

TEST_F(ProfileStoreTest, ConfigValuesAreUpdatedButNeverInserted) {
    const ProfileId a = store_.AddProfile("A", "");
    const ProfileId b = store_.AddProfile("B", "");
    EXPECT_TRUE(store_.SetConfigValue(a, config::kReportRate, "1"));
    std::string value;
    EXPECT_TRUE(store_.GetConfigValue(a, config::kReportRate, value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(store_.GetConfigValue(b, config::kReportRate, value));
    EXPECT_EQ(value, "2") << "another profile's row changed";
    // Profile 99 has no rows, so the read fails instead of returning an empty value.
    EXPECT_FALSE(store_.GetConfigValue(99, config::kReportRate, value));
    RawDatabase raw(DatabaseFile());
    // Two profiles of 39 rows each make 78, so the write added none.
    EXPECT_EQ(raw.Single("SELECT count(*) FROM t_configdata"), "78");
}

// A key no profile holds would update no row: it fails with a text that names it, alone
// or as part of a change, and nothing of that change is kept.
TEST_F(ProfileStoreTest, AnUnknownKeyIsAFailureNotASilentSuccess) {
    const ProfileId profile = store_.AddProfile("A", "");
    const std::string misspelt = config::kReportRate + std::string("s");
    // The StoreCheck is created before the call so that it sees only failures raised from here on.
    const StoreCheck single;
    EXPECT_FALSE(store_.SetConfigValue(profile, misspelt, "9"));
    EXPECT_TRUE(single.Failed());
    EXPECT_NE(single.What().find("'" + misspelt + "'"), std::string::npos) << single.What();

    const StoreCheck change;
    // The known key comes first, so its update ran and had to be undone along with the rest.
    EXPECT_FALSE(store_.SetConfigValues(profile, {{config::kReportRate, "1"}, {misspelt, "1"}}));
    EXPECT_TRUE(change.Failed());
    std::string value;
    EXPECT_TRUE(store_.GetConfigValue(profile, config::kReportRate, value));
    EXPECT_EQ(value, "2") << "the known key of the refused change was kept";
    EXPECT_FALSE(store_.GetConfigValue(profile, misspelt, value));
    EXPECT_FALSE(store_.InTransaction());
}

TEST_F(ProfileStoreTest, ExactlyOneProfileIsActive) {
    for (const char* name : {"A", "B", "C"}) {
        store_.AddProfile(name, "");
    }
    // New profiles are added with status 0, so none is active and 0 comes back.
    EXPECT_EQ(store_.GetActiveProfile(), 0);
    EXPECT_TRUE(store_.SetActiveProfile(2));
    // Activating 3 clears the mark on 2; list positions 1 and 2 hold ids 2 and 3.
    EXPECT_TRUE(store_.SetActiveProfile(3));
    EXPECT_EQ(store_.GetActiveProfile(), 3);
    std::vector<ProfileRecord> list;
    ASSERT_EQ(store_.ListProfiles(list), 3);
    EXPECT_EQ(list[1].status, 0);
    EXPECT_EQ(list[2].status, 1);
    // A profile that does not exist: every status is cleared, still success.
    EXPECT_TRUE(store_.SetActiveProfile(42));
    EXPECT_EQ(store_.GetActiveProfile(), 0);
}

TEST_F(ProfileStoreTest, ListReplacesTheCallersEntriesInIdOrder) {
    store_.AddProfile("first", "");
    store_.AddProfile("second", "");
    // The vector starts with five default entries; ListProfiles replaces them rather than
    // appending, and returns the new count.
    std::vector<ProfileRecord> list(5);
    ASSERT_EQ(store_.ListProfiles(list), 2);
    EXPECT_EQ(list[0].profile, 1);
    EXPECT_EQ(list[0].name, "first");
    EXPECT_EQ(list[1].profile, 2);
    EXPECT_EQ(list[1].app, "");
}

// Names are bound, never spliced into SQL: quotes and SQL fragments are just text, and
// text of every script survives byte for byte.
TEST_F(ProfileStoreTest, NamesRoundTripWhateverTheyHold) {
    const std::string names[] = {
        "配置 2", "ملف التعريف", "🎮 Gaming 🖱️", "O'Brien\"; DROP TABLE t_profile_data; --",
        "",       "tab\there",
    };
    const ProfileId profile = store_.AddProfile("x", "");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(store_.RenameProfile(profile, name));
        EXPECT_EQ(store_.ReadProfileName(profile), name);
    }
    // Reading the name of an id that does not exist gives an empty string.
    EXPECT_EQ(store_.ReadProfileName(77), "");
    const ProfileId second = store_.AddProfile("🎮", "app ✓");
    std::vector<ProfileRecord> list;
    store_.ListProfiles(list);
    EXPECT_EQ(list.back().profile, second);
    EXPECT_EQ(list.back().name, "🎮");
    EXPECT_EQ(list.back().app, "app ✓");
}

TEST_F(ProfileStoreTest, DuplicateConfigRowsReadTheFirstAndUpdateAll) {
    const ProfileId profile = store_.AddProfile("A", "");
    {
        RawDatabase raw(DatabaseFile());
        // Adds a second report_rate row for profile 1, with a different value, without going
        // through the store.
        raw.Exec("INSERT INTO t_configdata (profile, key, value) VALUES (1, 'report_rate', '8')");
    }
    std::string value;
    EXPECT_TRUE(store_.GetConfigValue(profile, config::kReportRate, value));
    // The read returns the seed row's "2", not the inserted "8".
    EXPECT_EQ(value, "2");
    // The update matches on profile and key, so both rows change.
    EXPECT_TRUE(store_.SetConfigValue(profile, config::kReportRate, "4"));
    RawDatabase raw(DatabaseFile());
    EXPECT_EQ(raw.Rows("SELECT value FROM t_configdata WHERE key = 'report_rate'"),
              (std::vector<std::string>{"4", "4"}));
}

}  // namespace
}  // namespace whisker::test
