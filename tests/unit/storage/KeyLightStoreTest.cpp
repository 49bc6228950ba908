/*
 * Exercises the profile store's key-assignment and lighting tables through the fixture's store_,
 * which each SetUp opens fresh. Key tests build rows with Assignment, store them with
 * SetKeyAssignment and read them back with Get/List, checking replacement per profile and key,
 * clearing when both macro values are zero, and that readers see fn_layer 0 only. Lighting tests
 * build rows with Light, where every column is an offset of one base, so each read value shows
 * which field landed where; they check per-profile update, active mode and deletion. A last group
 * checks that SeedProfileLights writes rows only into an empty profile.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "storage/LightingDefaults.h"

namespace whisker::test {
namespace {

class KeyStoreTest : public StoreFixture {
protected:
    void SetUp() override { OpenStore(); }

    // Fixes macro_type at 3, macro_value3 at 5 and a non-ASCII description, so round trips also
    // cover UTF-8 text. value2 defaults to 0, so Assignment(p, k, 0) builds a row that
    // SetKeyAssignment treats as a clear.
    static KeyAssignment Assignment(ProfileId profile, int keyCode, int value, int value2 = 0) {
        KeyAssignment a;
        a.profile = profile;
        a.key_code = keyCode;
        a.macro_type = 3;
        a.macro_value = value;
        a.macro_value2 = value2;
        a.macro_value3 = 5;
        a.macro_desc = "Ctrl+Ä";
        return a;
    }
};

TEST_F(KeyStoreTest, StoredAssignmentReadsBackEveryColumn) {
    KeyAssignment a = Assignment(1, 4, 65, 2);
    a.layout_value = 9;
    a.layout_desc = "layout";
    // The returned key id is 0 when nothing was stored, so a nonzero id means a row exists.
    const int keyId = store_.SetKeyAssignment(a);
    ASSERT_NE(keyId, 0);
    KeyAssignment read;
    ASSERT_TRUE(store_.GetKeyAssignment(1, 4, read));
    EXPECT_EQ(read.key_id, keyId);
    EXPECT_EQ(read.profile, 1);
    // Assignment never sets fn_layer, and the row still reads back on layer 0.
    EXPECT_EQ(read.fn_layer, 0);
    EXPECT_EQ(read.key_code, 4);
    EXPECT_EQ(read.layout_value, 9);
    EXPECT_EQ(read.layout_desc, "layout");
    EXPECT_EQ(read.macro_type, 3);
    EXPECT_EQ(read.macro_value, 65);
    EXPECT_EQ(read.macro_value2, 2);
    EXPECT_EQ(read.macro_value3, 5);
    EXPECT_EQ(read.macro_desc, "Ctrl+Ä");
}

TEST_F(KeyStoreTest, StoringReplacesAndBothValuesZeroRestoresTheFactoryFunction) {
    ASSERT_NE(store_.SetKeyAssignment(Assignment(1, 2, 10)), 0);
    ASSERT_NE(store_.SetKeyAssignment(Assignment(1, 2, 11)), 0);
    ASSERT_NE(store_.SetKeyAssignment(Assignment(1, 3, 0, 7)), 0) << "macro_value2 alone is enough to store";
    ASSERT_NE(store_.SetKeyAssignment(Assignment(2, 2, 12)), 0);
    std::vector<KeyAssignment> list;
    // The second store for profile 1 key 2 replaced the first rather than adding a row. Profile 1
    // therefore lists keys 2 and 3, giving 2 rows, and list[0] carries the newer value 11.
    ASSERT_EQ(store_.ListKeyAssignments(1, list), 2);
    EXPECT_EQ(list[0].macro_value, 11);

    // With both macro values 0 the call returns 0 and removes the row for profile 1 key 2 only.
    EXPECT_EQ(store_.SetKeyAssignment(Assignment(1, 2, 0, 0)), 0);
    KeyAssignment read;
    EXPECT_FALSE(store_.GetKeyAssignment(1, 2, read));
    EXPECT_TRUE(store_.GetKeyAssignment(2, 2, read)) << "another profile's button was cleared";

    // Clears a whole profile: afterwards profile 1 lists 0 rows while profile 2 keeps its single
    // row.
    EXPECT_TRUE(store_.DeleteKeyAssignments(1));
    EXPECT_EQ(store_.ListKeyAssignments(1, list), 0);
    EXPECT_EQ(store_.ListKeyAssignments(2, list), 1);
}

TEST_F(KeyStoreTest, DescriptionUpdateOfAMissingRowChangesNothing) {
    // Setting the description of a key with no row still reports success but creates nothing. The
    // text only changes once key 6 has been stored.
    EXPECT_TRUE(store_.SetKeyDescription(1, 6, "ignored"));
    std::vector<KeyAssignment> list;
    EXPECT_EQ(store_.ListKeyAssignments(1, list), 0);
    store_.SetKeyAssignment(Assignment(1, 6, 1));
    EXPECT_TRUE(store_.SetKeyDescription(1, 6, "宏 1"));
    KeyAssignment read;
    ASSERT_TRUE(store_.GetKeyAssignment(1, 6, read));
    EXPECT_EQ(read.macro_desc, "宏 1");
}

TEST_F(KeyStoreTest, ReadersSeeLayerZeroOnly) {
    KeyAssignment other = Assignment(1, 1, 4);
    // The row is stored on fn_layer 1, and both GetKeyAssignment and ListKeyAssignments filter to
    // layer 0, so neither sees it.
    other.fn_layer = 1;
    store_.SetKeyAssignment(other);
    KeyAssignment read;
    EXPECT_FALSE(store_.GetKeyAssignment(1, 1, read));
    std::vector<KeyAssignment> list;
    EXPECT_EQ(store_.ListKeyAssignments(1, list), 0);
}

class LightStoreTest : public StoreFixture {
protected:
    void SetUp() override { OpenStore(); }

    // Numeric columns are base plus distinct offsets 1 to 7, and colour i is base*1000+i. For
    // example, base 10 gives brightness 11, colorindex 15, colour 6 = 10006 and reserved 17, so a
    // column read from the wrong position shows up as a wrong number.
    static LightSetting Light(ProfileId profile, int mode, int base) {
        LightSetting s;
        s.profile = profile;
        s.name = "Mode " + std::to_string(mode);
        s.mode = mode;
        s.brightness = base + 1;
        s.speed = base + 2;
        s.direction = base + 3;
        s.colorful = base + 4;
        s.colorindex = base + 5;
        for (int i = 0; i < kLightColourCount; ++i) {
            s.color_value[i] = base * 1000 + i;
        }
        s.config_func = base + 6;
        s.reserved = base + 7;
        s.status = 0;
        return s;
    }
};

TEST_F(LightStoreTest, RowsReadBackEveryColumnByPosition) {
    const int id = store_.AddLight(Light(1, 3, 10));
    ASSERT_NE(id, 0);
    LightSetting read;
    ASSERT_TRUE(store_.GetLight(1, 3, read));
    EXPECT_EQ(read.light_id, id);
    EXPECT_EQ(read.name, "Mode 3");
    EXPECT_EQ(read.brightness, 11);
    EXPECT_EQ(read.colorindex, 15);
    EXPECT_EQ(read.color_value[0], 10000);
    EXPECT_EQ(read.color_value[6], 10006);
    EXPECT_EQ(read.config_func, 16);
    EXPECT_EQ(read.reserved, 17);
    EXPECT_EQ(read.status, 0);
    // Profile 1 has no row for mode 4, so the lookup fails and the count stays 1.
    EXPECT_FALSE(store_.GetLight(1, 4, read));
    EXPECT_EQ(store_.CountLights(1), 1);
}

TEST_F(LightStoreTest, UpdateChangesTheEffectOfOneProfileOnly) {
    store_.AddLight(Light(1, 2, 10));
    store_.AddLight(Light(2, 2, 10));
    LightSetting update = Light(1, 2, 50);
    update.name = "renamed";
    update.status = 1;
    // The first argument selects the mode (2) and update.profile selects the profile (1), so
    // profile 2's mode 2 row is left alone.
    EXPECT_TRUE(store_.UpdateLight(2, update));
    LightSetting read;
    ASSERT_TRUE(store_.GetLight(1, 2, read));
    // Effect columns now come from base 50 (brightness 51, colour 3 = 50003, reserved 57), while
    // name and status keep their stored values.
    EXPECT_EQ(read.brightness, 51);
    EXPECT_EQ(read.color_value[3], 50003);
    EXPECT_EQ(read.reserved, 57);
    EXPECT_EQ(read.name, "Mode 2") << "name is not the effect's";
    EXPECT_EQ(read.status, 0) << "status belongs to SetActiveLightMode";
    ASSERT_TRUE(store_.GetLight(2, 2, read));
    EXPECT_EQ(read.brightness, 11);
    EXPECT_TRUE(store_.UpdateLight(9, update)) << "no row matched, still success";
}

TEST_F(LightStoreTest, ActiveModeIsPerProfile) {
    // Both profiles get rows for modes 0, 1 and 2, so each lists 3 rows.
    for (int mode : {0, 1, 2}) {
        store_.AddLight(Light(1, mode, mode));
        store_.AddLight(Light(2, mode, mode));
    }
    EXPECT_TRUE(store_.SetActiveLightMode(1, 2));
    EXPECT_TRUE(store_.SetActiveLightMode(2, 1));
    EXPECT_EQ(store_.GetActiveLightMode(1), 2);
    EXPECT_EQ(store_.GetActiveLightMode(2), 1);
    // A mode without a row leaves the profile without an active row; that reads as 0.
    EXPECT_TRUE(store_.SetActiveLightMode(1, 7));
    EXPECT_EQ(store_.GetActiveLightMode(1), 0);
    // Setting profile 1's mode did not touch profile 2's active row.
    EXPECT_EQ(store_.GetActiveLightMode(2), 1);

    std::vector<LightSetting> list;
    EXPECT_EQ(store_.ListLights(2, list), 3);
    // DeleteLights removes profile 2's rows only; profile 1 keeps all 3.
    EXPECT_TRUE(store_.DeleteLights(2));
    EXPECT_EQ(store_.ListLights(2, list), 0);
    EXPECT_EQ(store_.CountLights(1), 3);
}

}  // namespace
}  // namespace whisker::test

namespace whisker::test {
namespace {

class LightSeedingTest : public StoreFixture {
protected:
    void SetUp() override { OpenStore(); }
};

// A profile without lighting gets one row per mode the mouse offers, in the fixed order,
// with the factory effect; the description's default mode becomes active.
TEST_F(LightSeedingTest, SeedsTheOfferedModesOnceWithTheFactoryEffect) {
    MouseDescription description;
    description.defaultLightMode = 2;
    description.lightModeEnabled[1] = true;  // breathing
    description.lightModeEnabled[5] = true;  // off
    // Two slots are enabled, so two rows are expected, and mode 2 becomes active.
    SeedProfileLights(store_, 1, description);

    std::vector<LightSetting> rows;
    // The rows come back with mode 2 first and mode 0 second. The factory effect is checked on the
    // first row.
    ASSERT_EQ(store_.ListLights(1, rows), 2);
    EXPECT_EQ(rows[0].mode, 2);
    EXPECT_EQ(rows[0].config_func, 0x813);
    EXPECT_EQ(rows[0].reserved, 281);
    EXPECT_EQ(rows[0].brightness, 4);
    EXPECT_EQ(rows[0].speed, 2);
    EXPECT_EQ(rows[0].color_value[0], 0x0000FF);
    EXPECT_EQ(rows[0].color_value[6], 0xFFFFFF);
    EXPECT_EQ(rows[1].mode, 0);
    EXPECT_EQ(store_.GetActiveLightMode(1), 2);

    // A profile that already has rows keeps them as they are.
    description.lightModeEnabled[0] = true;
    // A third slot is now enabled, but profile 1 already has rows, so seeding adds nothing.
    SeedProfileLights(store_, 1, description);
    EXPECT_EQ(store_.ListLights(1, rows), 2);
    EXPECT_EQ(store_.ListLights(2, rows), 0) << "another profile was seeded";
}

}  // namespace
}  // namespace whisker::test
