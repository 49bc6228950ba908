/*
 * Checks how SelectProduct ties the store to the product chosen through SelectType. It reopens the
 * store on that product's own database file, loads the product's description into the caller's
 * MouseDescription, and reports each outcome in a ProductSelection. The fixture's catalogue
 * supplies the products, so the tests only pick a device type and then inspect the store's path,
 * its current type and the description. LoadDpiDefaults and LoadReportRateDefault are then checked
 * as they write a profile's settings from the loaded description.
 */
#include "storage/ProductSelection.h"

#include <gtest/gtest.h>

#include "ProductFixture.h"
#include "StoreFixture.h"
#include "app/AppFolders.h"
#include "descriptions/ConfigKeys.h"

namespace whisker::test {
namespace {

using ProductSelectionTest = ProductFixture;

TEST_F(ProductSelectionTest, SelectingAProductOpensItsDatabaseAndLoadsItsDescription) {
    SelectType(1001);
    MouseDescription description;
    // A fresh private installation has no database yet, so openReport.created is true on this
    // first selection.
    const ProductSelection selection = SelectProduct(store_, description);
    EXPECT_EQ(selection.product.name, "Whisker M1");
    EXPECT_TRUE(selection.databaseOpened);
    EXPECT_TRUE(selection.openReport.created);
    EXPECT_TRUE(selection.descriptionLoaded);
    // The file is named from the product's stem plus "_data1.db", so "whisker_m1" gives
    // "whisker_m1_data1.db".
    EXPECT_EQ(store_.Path(), GetDatabaseFolder() + "whisker_m1_data1.db");
    EXPECT_EQ(store_.CurrentDeviceType(), 1001);
    EXPECT_TRUE(description.lightingPageShown);
    ASSERT_EQ(description.keys.size(), 6u);

    // FactoryAssignments gives one assignment for each of the description's six keys; the sixth is
    // checked field by field as a sample.
    const std::vector<KeyAssignment> factory = FactoryAssignments(description);
    ASSERT_EQ(factory.size(), 6u);
    EXPECT_EQ(factory[5].key_code, 5);
    EXPECT_EQ(factory[5].layout_value, 5);
    EXPECT_EQ(factory[5].layout_desc, "142");
    EXPECT_EQ(factory[5].macro_type, 5);
    EXPECT_EQ(factory[5].macro_value, 3);
    EXPECT_EQ(factory[5].macro_value2, 0);
    EXPECT_EQ(factory[5].macro_desc, "142");

    // Each product keeps its own settings: the connection really moves with the selection.
    ASSERT_NE(store_.AddProfile("M1 profile", ""), 0);
    SelectType(1002);
    SelectProduct(store_, description);
    EXPECT_EQ(store_.Path(), GetDatabaseFolder() + "whisker_m2_data1.db");
    EXPECT_EQ(store_.CurrentDeviceType(), 1002);
    std::vector<ProfileRecord> profiles;
    // The M2 file is new, so it holds no profile, while the profile added under M1 stays in M1's
    // file.
    EXPECT_EQ(store_.ListProfiles(profiles), 0);
    SelectType(1001);
    const ProductSelection again = SelectProduct(store_, description);
    // Back on 1001 the existing file is reopened rather than created, and its profile 1 still has
    // the name given before the switch.
    EXPECT_FALSE(again.openReport.created);
    EXPECT_EQ(store_.ReadProfileName(1), "M1 profile");
}

// The database follows the selection even when the description cannot be shown.
TEST_F(ProductSelectionTest, DatabaseIsSwitchedEvenWithoutADescription) {
    // Type 2002 has a catalogue stem but no description, while 0 and 4242 are not in the catalogue
    // at all, so their stem is empty and the file is just "_data1.db".
    const struct {
        int type;
        const char* file;
    } kCases[] = {{2002, "ghost_data1.db"}, {0, "_data1.db"}, {4242, "_data1.db"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        SelectType(c.type);
        MouseDescription description;
        description.picture = "kept.png";
        const ProductSelection selection = SelectProduct(store_, description);
        EXPECT_FALSE(selection.descriptionLoaded);
        EXPECT_TRUE(selection.databaseOpened);
        EXPECT_EQ(store_.Path(), GetDatabaseFolder() + c.file);
        EXPECT_EQ(store_.CurrentDeviceType(), c.type);
        // A failed load leaves the caller's description as it was, so the preset picture survives.
        EXPECT_EQ(description.picture, "kept.png");
    }
}

TEST_F(ProductSelectionTest, DpiDefaultsOverwriteOnlyWhatTheDescriptionGives) {
    // The description gives three stages, a report rate, a sleep time and a lift-off setting, and
    // the third stage's value attribute is empty.
    WriteDescription("tiny", R"(<mouse><mouse_info>
        <dpi_info default_dpi="0" dpi_count="3">
          <dpi_1 value="500" color="#0000FF"/><dpi_2 value="1000" color="#00FF00"/><dpi_3 value="" color="#FF0000"/>
        </dpi_info>
        <report_rate default_value="8"/><sleep_light value="12"/><lod value="2" lod="3"/>
      </mouse_info></mouse>)");
    SelectType(2001);
    MouseDescription description;
    SelectProduct(store_, description);
    const ProfileId profile = store_.AddProfile("P", "");

    // With true only the DPI part is written. Colours are stored as integers with their bytes in
    // reverse order: "#0000FF" becomes 0xFF0000 = 16711680, and "#FF0000" becomes 255.
    EXPECT_TRUE(LoadDpiDefaults(store_, profile, true, &description));
    EXPECT_EQ(Config(profile, config::kDpiIndex), "0");
    EXPECT_EQ(Config(profile, config::kDpiFlag), "3");
    EXPECT_EQ(Config(profile, config::kDpiCount), "3");
    EXPECT_EQ(Config(profile, config::StageKey(0, config::kStageValue)), "500");
    EXPECT_EQ(Config(profile, config::StageKey(0, config::kStageRgb)), "16711680");
    EXPECT_EQ(Config(profile, config::StageKey(2, config::kStageValue)), "")
        << "an empty attribute is written as empty text";
    EXPECT_EQ(Config(profile, config::StageKey(2, config::kStageRgb)), "255");
    EXPECT_EQ(Config(profile, config::StageKey(4, config::kStageValue)), "6400")
        << "stage 5 is not described and keeps its value";
    EXPECT_EQ(Config(profile, config::kReportRate), "2") << "the DPI-only reset leaves the report rate";
    // In DPI-only mode the lift-off option in the description stays 0.
    EXPECT_EQ(description.liftOffOptionValue, 0);

    // With false the rest of mouse_info is written too: report rate 8, sleep light 12 and lift-off
    // height 2 from lod's value, while lod's lod attribute 3 goes into the description's
    // liftOffOptionValue.
    EXPECT_TRUE(LoadDpiDefaults(store_, profile, false, &description));
    EXPECT_EQ(Config(profile, config::kReportRate), "8");
    EXPECT_EQ(Config(profile, config::kReportRateWireless), "1");
    EXPECT_EQ(Config(profile, config::kSleepLight), "12");
    EXPECT_EQ(Config(profile, config::kLiftoffHeight), "2");
    EXPECT_EQ(Config(profile, config::kButtonRespondTime), "8");
    EXPECT_EQ(description.liftOffOptionValue, 3);

    // LoadReportRateDefault returns the described rate and also sets the wireless rate to it,
    // which was 1 until now.
    EXPECT_EQ(LoadReportRateDefault(store_, profile), std::optional<int>(8));
    EXPECT_EQ(Config(profile, config::kReportRateWireless), "8");

    SelectType(2002);  // no description: nothing is written
    store_.SetConfigValue(profile, config::kDpiIndex, "5");
    // This call leaves out the description argument and so uses its default.
    EXPECT_FALSE(LoadDpiDefaults(store_, profile, false));
    EXPECT_EQ(LoadReportRateDefault(store_, profile), std::nullopt);
    EXPECT_EQ(Config(profile, config::kDpiIndex), "5");
}

}  // namespace
}  // namespace whisker::test
