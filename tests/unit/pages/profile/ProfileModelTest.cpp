// The profile dialog's rules (names shown, renames, what each way of closing reports)
// and the window's side of its choice: switching, and the exchange of profile files,
// which acts on the profile the user chose and never leaves a profile half imported or
// out of the pages' ranges.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/Language.h"
#include "descriptions/ConfigKeys.h"
#include "descriptions/MouseDescription.h"
#include "platform/Folders.h"
#include "settings/SettingsModel.h"
#include "storage/Schema.h"
#include "support/FakePageServices.h"
#include "support/TestSupport.h"
#include "ui/pages/profile/ProfileModel.h"

namespace whisker::test {
namespace {

using ui::ImportProblem;
using ui::ProfileActions;
using ui::ProfileDialogModel;
using ui::ProfileMessage;

// Everything the store holds for a profile except its id, row ids and name.
struct ProfileRows {
    std::map<std::string, std::string> config;
    std::vector<std::tuple<int, int, int, int, int, std::string>> keys;
    std::vector<std::vector<int>> lights;  // mode, levels, colours, status
    bool operator==(const ProfileRows& other) const {
        return config == other.config && keys == other.keys && lights == other.lights;
    }
};

ProfileRows RowsOf(SettingsDatabase& store, ProfileId profile) {
    ProfileRows rows;
    std::size_t count = 0;
    const schema::ConfigDefault* defaults = schema::DefaultConfiguration(&count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string value;
        if (store.GetConfigValue(profile, defaults[i].key, value))
            rows.config[defaults[i].key] = value;
    }
    std::vector<KeyAssignment> keys;
    store.ListKeyAssignments(profile, keys);
    for (const KeyAssignment& k : keys)
        rows.keys.emplace_back(k.key_code, k.macro_type, k.macro_value, k.macro_value2, k.macro_value3,
                               k.macro_desc);
    std::vector<LightSetting> lights;
    store.ListLights(profile, lights);
    for (const LightSetting& l : lights) {
        std::vector<int> row = {l.mode,     l.brightness, l.speed, l.direction,
                                l.colorful, l.colorindex, l.status};
        row.insert(row.end(), std::begin(l.color_value), std::end(l.color_value));
        rows.lights.push_back(row);
    }
    return rows;
}

void AddLight(SettingsDatabase& store, ProfileId profile, int mode, int brightness, int colour) {
    LightSetting light;
    light.profile = profile;
    light.name = "mode " + std::to_string(mode);
    light.mode = mode;
    light.brightness = brightness;
    light.speed = 2;
    light.colorful = 1;
    for (int& c : light.color_value)
        c = colour;
    store.AddLight(light);
}

class ProfileModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetModuleFolderOverride(ShareDir());
        SetCurrentLanguage(kLcidEnglish);
        // The mouse's buttons decide which rows of a file are read.
        ASSERT_TRUE(LoadMouseDescription(ShareDir() + "device/whisker_m1.xml", services_.description));
        store_ = services_.Store();
        ASSERT_NE(store_, nullptr);
        for (ProfileId p : {2, 4}) {
            AddLight(*store_, p, 1, 4, 0x0000FF);
            AddLight(*store_, p, 2, 3, 0x00FF00);
            store_->SetActiveLightMode(p, 1);
        }
    }
    void TearDown() override { platform::SetModuleFolderOverride(std::nullopt); }

    std::string WriteFile(const std::string& name, const std::string& text) const {
        const std::string path = folder_ / name;
        WriteFileBytes(path, text);
        return path;
    }

    FakePageServices services_;
    SettingsDatabase* store_ = nullptr;
    ScopedTempDir folder_;
};

TEST_F(ProfileModelTest, ListShowsTheStoredProfilesWithTheWordOfTheLanguage) {
    store_->RenameProfile(3, "配置3");
    store_->RenameProfile(4, "Work");
    const ProfileDialogModel model(store_, 2);
    ASSERT_EQ(model.Items().size(), 4u);
    EXPECT_EQ(model.Items()[2].shown, "Profile 3") << "a stored Chinese default name reads in English";
    EXPECT_EQ(model.Items()[3].shown, "Work");
    EXPECT_EQ(model.Items()[1].profile, 2);
    EXPECT_EQ(model.IndexOf(2), 1);
    EXPECT_EQ(model.IndexOf(99), -1);
    EXPECT_TRUE(ProfileDialogModel(nullptr, 1).Items().empty());
}

TEST_F(ProfileModelTest, RenameStoresANewNameOnlyAndEmptyNamesChangeNothing) {
    ProfileDialogModel model(store_, 1);
    const std::string before = store_->ReadProfileName(2);
    const std::string shown = model.Items()[1].shown;
    for (const std::string& refused : {std::string(), std::string("   "), shown}) {
        EXPECT_FALSE(model.Rename(2, refused)) << "'" << refused << "'";
        EXPECT_EQ(store_->ReadProfileName(2), before);
    }
    EXPECT_FALSE(model.Renamed());
    EXPECT_TRUE(model.Rename(2, "Shooter"));
    EXPECT_EQ(store_->ReadProfileName(2), "Shooter");
    EXPECT_EQ(model.Items()[1].shown, "Shooter");
    EXPECT_EQ(model.Renamed(), 2);
}

TEST_F(ProfileModelTest, EachWayOfClosingReportsTheChoiceAfterTheRenamedProfile) {
    using M = std::vector<ProfileMessage>;
    ProfileDialogModel model(store_, 1);
    EXPECT_EQ(model.Choose(3), (M{{ui::kProfileSelect, 3}}));
    EXPECT_EQ(model.Import(3), (M{{ui::kProfileImport, 3}}));
    EXPECT_EQ(model.Export(3), (M{{ui::kProfileExport, 3}}));
    EXPECT_EQ(model.Dismiss(), M{});

    ASSERT_TRUE(model.Rename(2, "Shooter"));
    EXPECT_EQ(model.Choose(3), (M{{ui::kProfileSelect, 3}}));
    EXPECT_EQ(model.Import(3), (M{{ui::kProfileSelect, 2}, {ui::kProfileImport, 3}}));
    EXPECT_EQ(model.Export(3), (M{{ui::kProfileSelect, 2}, {ui::kProfileExport, 3}}));
    EXPECT_EQ(model.Dismiss(), (M{{ui::kProfileSelect, 2}}));
}

TEST_F(ProfileModelTest, SelectWritesTheWholeProfileAlsoWhenItIsActive) {
    ProfileActions actions(services_);
    actions.Select(services_.state.profile);
    actions.Select(3);
    ASSERT_EQ(services_.writes.size(), 2u);
    EXPECT_EQ(services_.writes[0].job, session::kJobWriteProfile);
    EXPECT_EQ(services_.writes[0].profile, services_.state.profile);
    EXPECT_EQ(services_.writes[1].profile, 3);
}

TEST_F(ProfileModelTest, ExportOfOneProfileImportedIntoAnotherGivesEqualRows) {
    // Profile 4 differs from profile 2 everywhere the file reaches; profile 1 is active.
    store_->SetConfigValue(4, config::kDpiCount, "3");
    store_->SetConfigValue(4, config::kDpiFlag, "3");  // the two keys of the stage count
    store_->SetConfigValue(4, config::kDpiIndex, "2");
    store_->SetConfigValue(4, config::StageKey(1, config::kStageValue), "1600");
    store_->SetConfigValue(4, config::StageKey(1, config::kStageRgb), "65280");
    store_->SetConfigValue(4, config::kButtonRespondTime, "12");
    store_->SetConfigValue(4, config::kReportRate, "2");
    store_->SetConfigValue(4, config::kMoveWakeup, "1");
    KeyAssignment key;
    key.profile = 4;
    key.key_code = 3;
    key.macro_type = 3;
    key.macro_value = 6;
    key.macro_desc = "Volume+";
    ASSERT_NE(store_->SetKeyAssignment(key), 0);
    LightSetting light;
    ASSERT_TRUE(store_->GetLight(4, 2, light));
    light.brightness = 1;
    light.color_value[3] = 0x123456;
    store_->UpdateLight(2, light);
    store_->SetActiveLightMode(4, 2);
    ASSERT_FALSE(RowsOf(*store_, 2) == RowsOf(*store_, 4));

    ProfileActions actions(services_);
    const std::string path = folder_ / "Sniper.xml";
    ASSERT_TRUE(actions.Export(4, path));
    EXPECT_EQ(services_.state.profile, 1) << "export leaves the active profile alone";
    EXPECT_TRUE(services_.writes.empty());

    EXPECT_EQ(actions.Import(2, path), ImportProblem::kNone);
    EXPECT_TRUE(RowsOf(*store_, 2) == RowsOf(*store_, 4));
    EXPECT_EQ(store_->ReadProfileName(2), "Sniper");
    ASSERT_EQ(services_.writes.size(), 1u) << "the imported profile becomes active and is written";
    EXPECT_EQ(services_.writes[0].job, session::kJobWriteProfile);
    EXPECT_EQ(services_.writes[0].profile, 2);
}

TEST_F(ProfileModelTest, ImportedValuesAreKeptWithinThePagesRanges) {
    store_->SetConfigValue(2, config::kReportRate, "4");
    store_->SetConfigValue(2, config::StageKey(2, config::kStageValue), "1200");
    store_->SetConfigValue(2, config::StageKey(2, config::kStageRgb), "255");
    const std::string path = WriteFile("wild.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<profile>
<profileinfo name="ignored">
<keyitems>
<item key_code="3" macro_type="3" macro_value="6" macro_value2="0" macro_value3="0" macro_desc="Volume+"/>
</keyitems>
<Lightitems lightmode="7">
<item light_mode="1" brightness="9" speed="-3" direction="0" colorful="1" colorindex="0" color_value1="-1" color_value2="33554431" color_value3="5" color_value4="5" color_value5="5" color_value6="5" color_value7="5"/>
</Lightitems>
<Mouse_DPI dpi_flag="1" dpi_index="9" dpi_count="200">
<DPI1 value="99999999999" color="33554431"/>
<DPI2 value="-5" color="-1"/>
<DPI3 value="abc" color=""/>
</Mouse_DPI>
<Mouse>
<button_respondtime value="300"/>
<report_rate value="77"/>
<sleep_light value="300"/>
<move_wakeup value="5"/>
<move_closelight value="-2"/>
</Mouse>
</profileinfo>
</profile>
)");
    ProfileActions actions(services_);
    ASSERT_EQ(actions.Import(2, path), ImportProblem::kNone);
    const int sensor = services_.state.sensor_code;
    const std::pair<std::string, std::string> expected[] = {
        {config::kDpiCount, "6"},
        {config::kDpiIndex, "5"},
        {config::StageKey(0, config::kStageValue),
         std::to_string(*settings::DpiForStage(sensor, settings::kHighestTypedDpi))},
        {config::StageKey(0, config::kStageRgb), "16777215"},
        {config::StageKey(1, config::kStageValue),
         std::to_string(*settings::DpiForStage(sensor, settings::kLowestTypedDpi))},
        {config::StageKey(1, config::kStageRgb), "0"},
        {config::StageKey(2, config::kStageValue), "1200"},  // not a number: as it was
        {config::StageKey(2, config::kStageRgb), "255"},
        {config::kButtonRespondTime, "20"},
        {config::kReportRate, "4"},  // no such rate: as it was
        {config::kSleepLight, "255"},
        {config::kMoveWakeup, "1"},
        {config::kMoveCloseLight, "0"},
    };
    for (const auto& [key, value] : expected) {
        std::string stored;
        store_->GetConfigValue(2, key, stored);
        EXPECT_EQ(stored, value) << key;
    }
    LightSetting light;
    ASSERT_TRUE(store_->GetLight(2, 1, light));
    EXPECT_EQ(light.brightness, 4);
    EXPECT_EQ(light.speed, 0);
    EXPECT_EQ(light.color_value[0], 0);
    EXPECT_EQ(light.color_value[1], 0xFFFFFF);
    EXPECT_EQ(light.color_value[2], 5);
    EXPECT_EQ(store_->GetActiveLightMode(2), 1) << "a mode the profile lacks leaves the active one";
}

TEST_F(ProfileModelTest, AFileThatCannotBeReadWhollyChangesNothing) {
    const std::string keys = "<keyitems><item key_code=\"3\" macro_type=\"3\" macro_value=\"6\"/></keyitems>";
    const std::string dpi = "<Mouse_DPI dpi_count=\"2\"><DPI1 value=\"800\" color=\"255\"/></Mouse_DPI>";
    const std::string mouse = "<Mouse><report_rate value=\"2\"/></Mouse>";
    auto file = [](const std::string& inner) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profile><profileinfo name=\"x\">" + inner +
               "</profileinfo></profile>\n";
    };
    struct Case {
        const char* what;
        std::string text;  // empty: no file at all
        ImportProblem problem;
        int message;
    };
    const Case cases[] = {
        {"no file", "", ImportProblem::kNotAProfile, 618},
        {"malformed", "<profile><profileinfo>", ImportProblem::kNotAProfile, 618},
        {"another root", "<macro><profileinfo/></macro>", ImportProblem::kNotAProfile, 618},
        {"no profileinfo", "<profile><keyitems/></profile>", ImportProblem::kNotAProfile, 618},
        {"no key section", file(dpi + mouse), ImportProblem::kMissingSections, 619},
        {"no DPI section", file(keys + mouse), ImportProblem::kMissingSections, 619},
        {"no mouse section", file(keys + dpi), ImportProblem::kMissingSections, 619},
        {"sections out of order", file(keys + mouse + dpi), ImportProblem::kMissingSections, 619},
        // What no import takes, this one or the command line's.
        {"the primary button",
         file("<keyitems><item key_code=\"0\" macro_type=\"2\" macro_value=\"4\" macro_value2=\"3\"/>"
              "</keyitems>" +
              dpi + mouse),
         ImportProblem::kRefused, 621},
        {"a row without its button",
         file("<keyitems><item macro_type=\"2\" macro_value=\"4\"/></keyitems>" + dpi + mouse),
         ImportProblem::kRefused, 621},
        {"no function",
         file("<keyitems><item key_code=\"3\" macro_type=\"12\" macro_value=\"1\"/></keyitems>" + dpi +
              mouse),
         ImportProblem::kRefused, 621},
        {"a macro no button plays",
         file(keys + dpi + mouse + "<Macros><macro_item macro_name=\"m\" macro_id=\"9\"/></Macros>"),
         ImportProblem::kRefused, 621},
    };
    KeyAssignment key;
    key.profile = 2;
    key.key_code = 4;
    key.macro_type = 3;
    key.macro_value = 7;
    ASSERT_NE(store_->SetKeyAssignment(key), 0);
    const ProfileRows before = RowsOf(*store_, 2);
    const std::string name = store_->ReadProfileName(2);
    ProfileActions actions(services_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.text.empty() ? folder_ / "missing.xml" : WriteFile("bad.xml", c.text);
        EXPECT_EQ(actions.Import(2, path), c.problem);
        EXPECT_EQ(ProfileActions::ProblemText(c.problem), c.message);
        EXPECT_TRUE(RowsOf(*store_, 2) == before);
        EXPECT_EQ(store_->ReadProfileName(2), name);
        EXPECT_TRUE(services_.writes.empty());
    }
}

TEST_F(ProfileModelTest, TheProfileIsNamedAfterTheFileWithoutItsExtension) {
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<profile><profileinfo name="from inside"><keyitems/><Mouse_DPI dpi_count="2"/><Mouse/></profileinfo></profile>
)";
    const std::pair<const char*, const char*> cases[] = {
        {"game.xml", "game"}, {"Game.XML", "Game"}, {"no extension", "no extension"},
        {"鼠标.xml", "鼠标"}, {".xml", "Keep me"},  // nothing would be left: the old name stays
    };
    ProfileActions actions(services_);
    for (const auto& [file, name] : cases) {
        store_->RenameProfile(3, "Keep me");
        ASSERT_EQ(actions.Import(3, WriteFile(file, text)), ImportProblem::kNone) << file;
        EXPECT_EQ(store_->ReadProfileName(3), name) << file;
    }
    EXPECT_EQ(ui::ProfileFileName("Profile  2"), "Profile  2.xml");
    EXPECT_EQ(ui::ProfileFileName("a/b"), "a_b.xml");
}

TEST_F(ProfileModelTest, ExportIntoAFolderThatDoesNotExistFails) {
    ProfileActions actions(services_);
    EXPECT_FALSE(actions.Export(1, folder_ / "no such folder/p.xml"));
    FakePageServices noStore;
    noStore.opened = false;
    ProfileActions without(noStore);
    EXPECT_FALSE(without.Export(1, folder_ / "p.xml"));
    EXPECT_EQ(without.Import(1, folder_ / "p.xml"), ImportProblem::kNoStore);
}

}  // namespace
}  // namespace whisker::test
