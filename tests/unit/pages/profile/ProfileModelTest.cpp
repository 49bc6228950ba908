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
    // Config values keyed by name; RowsOf fills it only with keys of the schema's default
    // configuration that the store returns for the profile.
    std::map<std::string, std::string> config;
    // One tuple per key assignment: key code, macro type, the three macro values and the
    // description, in the order RowsOf emplaces them.
    std::vector<std::tuple<int, int, int, int, int, std::string>> keys;
    // Each row is seven numbers followed by every slot of the light's colour array.
    std::vector<std::vector<int>> lights;  // mode, levels, colours, status
    // Equality over all three members; with no profile id, row ids or name held, rows of two
    // different profiles can compare equal. Vector comparison depends on order, so both profiles
    // must be listed in the same order.
    bool operator==(const ProfileRows& other) const {
        return config == other.config && keys == other.keys && lights == other.lights;
    }
};

// Collects what a profile holds so that two profiles, or one profile before and after an import,
// can be compared whole.
ProfileRows RowsOf(SettingsDatabase& store, ProfileId profile) {
    ProfileRows rows;
    std::size_t count = 0;
    // Returns the default table and sets count to its length; the loop reads just these keys.
    const schema::ConfigDefault* defaults = schema::DefaultConfiguration(&count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string value;
        // A key the store cannot read is left out, so a missing key and an empty value compare
        // differently.
        if (store.GetConfigValue(profile, defaults[i].key, value))
            rows.config[defaults[i].key] = value;
    }
    std::vector<KeyAssignment> keys;
    // The return value is not checked; a failed listing leaves keys empty.
    store.ListKeyAssignments(profile, keys);
    for (const KeyAssignment& k : keys)
        rows.keys.emplace_back(k.key_code, k.macro_type, k.macro_value, k.macro_value2, k.macro_value3,
                               k.macro_desc);
    std::vector<LightSetting> lights;
    store.ListLights(profile, lights);
    for (const LightSetting& l : lights) {
        // The field order here decides the row layout noted on the lights member.
        std::vector<int> row = {l.mode,     l.brightness, l.speed, l.direction,
                                l.colorful, l.colorindex, l.status};
        // Appends the whole fixed-size colour array, so every colour slot takes part in
        // comparison.
        row.insert(row.end(), std::begin(l.color_value), std::end(l.color_value));
        rows.lights.push_back(row);
    }
    return rows;
}

// Adds a light row with speed 2 and colorful 1, named from its mode (mode 2 gives "mode 2"), every
// colour slot set to the same colour.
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

// Each test gets a store holding light modes 1 and 2 for profiles 2 and 4, an English language,
// and a temporary folder for profile files.
class ProfileModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the module folder at the shared test data, so the language and device files are
        // read from there; TearDown removes the override.
        platform::SetModuleFolderOverride(ShareDir());
        // English makes stored default names read as "Profile N".
        SetCurrentLanguage(kLcidEnglish);
        // The mouse's buttons decide which rows of a file are read.
        ASSERT_TRUE(LoadMouseDescription(ShareDir() + "device/whisker_m1.xml", services_.description));
        store_ = services_.Store();
        ASSERT_NE(store_, nullptr);
        // Both profiles get identical lights with mode 1 active; the round-trip test then changes
        // only profile 4's mode 2 light and active mode.
        for (ProfileId p : {2, 4}) {
            AddLight(*store_, p, 1, 4, 0x0000FF);
            AddLight(*store_, p, 2, 3, 0x00FF00);
            store_->SetActiveLightMode(p, 1);
        }
    }
    void TearDown() override { platform::SetModuleFolderOverride(std::nullopt); }

    // Writes text to a file of that name in the temporary folder and returns its full path.
    std::string WriteFile(const std::string& name, const std::string& text) const {
        const std::string path = folder_ / name;
        WriteFileBytes(path, text);
        return path;
    }

    FakePageServices services_;
    SettingsDatabase* store_ = nullptr;
    ScopedTempDir folder_;
};

// The dialog model is built from the store and the current profile 2; the list holds all four
// profiles in order, so index 1 is profile 2.
TEST_F(ProfileModelTest, ListShowsTheStoredProfilesWithTheWordOfTheLanguage) {
    store_->RenameProfile(3, "配置3");
    store_->RenameProfile(4, "Work");
    const ProfileDialogModel model(store_, 2);
    ASSERT_EQ(model.Items().size(), 4u);
    EXPECT_EQ(model.Items()[2].shown, "Profile 3") << "a stored Chinese default name reads in English";
    EXPECT_EQ(model.Items()[3].shown, "Work");
    EXPECT_EQ(model.Items()[1].profile, 2);
    EXPECT_EQ(model.IndexOf(2), 1);
    // An id with no profile gives -1, and a null store gives an empty list.
    EXPECT_EQ(model.IndexOf(99), -1);
    EXPECT_TRUE(ProfileDialogModel(nullptr, 1).Items().empty());
}

TEST_F(ProfileModelTest, RenameStoresANewNameOnlyAndNamesTheRuleRefusesChangeNothing) {
    ProfileDialogModel model(store_, 1);
    const std::string before = store_->ReadProfileName(2);
    // The displayed name counts as unchanged, so renaming to it is refused with the others.
    const std::string shown = model.Items()[1].shown;
    // Empty, blank, unchanged, and what the command line refuses too: over 64 bytes, a
    // line break that would forge a second line of the list.
    for (const std::string& refused :
         {std::string(), std::string("   "), shown, std::string(65, 'n'), std::string("a\nb")}) {
        EXPECT_FALSE(model.Rename(2, refused)) << "'" << refused << "'";
        EXPECT_EQ(store_->ReadProfileName(2), before);
    }
    // Nothing is reported as renamed until a rename is accepted; afterwards Renamed gives that
    // profile's id.
    EXPECT_FALSE(model.Renamed());
    EXPECT_TRUE(model.Rename(2, "Shooter"));
    EXPECT_EQ(store_->ReadProfileName(2), "Shooter");
    EXPECT_EQ(model.Items()[1].shown, "Shooter");
    EXPECT_EQ(model.Renamed(), 2);
}

TEST_F(ProfileModelTest, EachWayOfClosingReportsTheChoiceAfterTheRenamedProfile) {
    using M = std::vector<ProfileMessage>;
    ProfileDialogModel model(store_, 1);
    // Without a rename, each way of closing reports only itself, and dismissing reports nothing.
    EXPECT_EQ(model.Choose(3), (M{{ui::kProfileSelect, 3}}));
    EXPECT_EQ(model.Import(3), (M{{ui::kProfileImport, 3}}));
    EXPECT_EQ(model.Export(3), (M{{ui::kProfileExport, 3}}));
    EXPECT_EQ(model.Dismiss(), M{});

    ASSERT_TRUE(model.Rename(2, "Shooter"));
    EXPECT_EQ(model.Choose(3), (M{{ui::kProfileSelect, 3}}));
    // After a rename, import, export and dismiss first report a select of the renamed profile 2;
    // choosing profile 3 reports only its own select.
    EXPECT_EQ(model.Import(3), (M{{ui::kProfileSelect, 2}, {ui::kProfileImport, 3}}));
    EXPECT_EQ(model.Export(3), (M{{ui::kProfileSelect, 2}, {ui::kProfileExport, 3}}));
    EXPECT_EQ(model.Dismiss(), (M{{ui::kProfileSelect, 2}}));
}

// Select asks for a whole-profile write even for the profile already active.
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
    // Both keys are set to 3 to match the stage count.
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
    // A zero result means the assignment was not stored.
    ASSERT_NE(store_->SetKeyAssignment(key), 0);
    LightSetting light;
    // Takes profile 4's mode 2 light, changes one level and one colour slot and stores it back.
    ASSERT_TRUE(store_->GetLight(4, 2, light));
    light.brightness = 1;
    light.color_value[3] = 0x123456;
    store_->UpdateLight(2, light);
    store_->SetActiveLightMode(4, 2);
    // Without a difference first, equality after the import would prove nothing.
    ASSERT_FALSE(RowsOf(*store_, 2) == RowsOf(*store_, 4));

    ProfileActions actions(services_);
    const std::string path = folder_ / "Sniper.xml";
    // Export only writes the file: no write job is queued and the active profile stays 1.
    ASSERT_TRUE(actions.Export(4, path));
    EXPECT_EQ(services_.state.profile, 1) << "export leaves the active profile alone";
    EXPECT_TRUE(services_.writes.empty());

    // The name comes from the file name, not the profileinfo attribute.
    EXPECT_EQ(actions.Import(2, path).problem, ImportProblem::kNone);
    EXPECT_TRUE(RowsOf(*store_, 2) == RowsOf(*store_, 4));
    EXPECT_EQ(store_->ReadProfileName(2), "Sniper");
    ASSERT_EQ(services_.writes.size(), 1u) << "the imported profile becomes active and is written";
    EXPECT_EQ(services_.writes[0].job, session::kJobWriteProfile);
    EXPECT_EQ(services_.writes[0].profile, 2);
}

// What the settings model refuses is refused whole, the attribute and the value named, as
// on the command line; what it adjusts (a DPI off the sensor's grid) is adjusted and told.
TEST_F(ProfileModelTest, ImportedValuesOutOfTheirRuleAreRefusedAndAdjustmentsAreTold) {
    // Builds a profile file with three holes, the lightmode attribute, the first stage's DPI and
    // the report rate, with the sections in key, light, DPI, mouse order.
    const auto file = [](const std::string& lights, const std::string& dpi, const std::string& mouse) {
        return R"(<?xml version="1.0" encoding="UTF-8"?>
<profile><profileinfo name="ignored">
<keyitems><item key_code="3" macro_type="3" macro_value="6" macro_value2="0" macro_value3="0" macro_desc="Volume+"/></keyitems>
<Lightitems lightmode=")" +
               lights +
               R"("><item light_mode="1" brightness="3" speed="1" direction="0" colorful="1" colorindex="0" color_value1="5" color_value2="5" color_value3="5" color_value4="5" color_value5="5" color_value6="5" color_value7="5"/></Lightitems>
<Mouse_DPI dpi_flag="2" dpi_index="1" dpi_count="2"><DPI1 value=")" +
               dpi + R"(" color="255"/><DPI2 value="1600" color="0"/></Mouse_DPI>
<Mouse><report_rate value=")" +
               mouse + R"("/></Mouse>
</profileinfo></profile>
)";
    };
    const struct {
        const char* what;
        std::string text;
        const char* named;  // in the reason; nullptr: imported
    } refused[] = {
        {"a DPI beyond every sensor", file("1", "99999999999", "2"), "DPI1 value: '99999999999'"},
        {"a DPI that is no number", file("1", "abc", "2"), "DPI1 value: 'abc'"},
        {"a rate no choice has", file("1", "800", "77"), "report_rate value: '77'"},
        {"a negative effect", file("-1", "800", "2"), "lightmode"},
    };
    ProfileActions actions(services_);
    // Every refused case is checked against this one snapshot, so a partial import by any case
    // would show.
    const ProfileRows before = RowsOf(*store_, 2);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the same file name.
        const ui::ImportReport report = actions.Import(2, WriteFile("wild.xml", c.text));
        EXPECT_EQ(report.problem, ImportProblem::kRefused);
        // The reason must name the attribute and the value that was refused.
        EXPECT_NE(report.reason.find(c.named), std::string::npos) << report.reason;
        EXPECT_TRUE(RowsOf(*store_, 2) == before);
        EXPECT_TRUE(services_.writes.empty());
    }

    // In its rule but off the sensor's grid, and an effect the profile has no row for.
    const int sensor = services_.state.sensor_code;
    // The snapped value is taken from the settings model itself rather than written into the test,
    // so the test does not depend on the sensor's grid.
    const int snapped = *settings::DpiForStage(sensor, 1234);
    ASSERT_NE(snapped, 1234) << "the test needs a DPI off the sensor's grid";
    // Effect 5 is a mode profile 2 has no row for, since only modes 1 and 2 were added.
    const ui::ImportReport report = actions.Import(2, WriteFile("fine.xml", file("5", "1234", "2")));
    ASSERT_EQ(report.problem, ImportProblem::kNone) << report.reason;
    std::string stored;
    store_->GetConfigValue(2, config::StageKey(0, config::kStageValue), stored);
    EXPECT_EQ(stored, std::to_string(snapped));
    EXPECT_EQ(store_->GetActiveLightMode(2), 1) << "a mode the profile lacks leaves the active one";
    LightSetting light;
    ASSERT_TRUE(store_->GetLight(2, 1, light));
    // The light items are still imported: mode 1 takes the file's brightness 3.
    EXPECT_EQ(light.brightness, 3);
    // Adjustments are told in order: the snapped DPI first, then the lighting effect.
    ASSERT_EQ(report.adjusted.size(), 2u);
    EXPECT_NE(report.adjusted[0].find(std::to_string(snapped)), std::string::npos) << report.adjusted[0];
    EXPECT_NE(report.adjusted[1].find("lighting effect"), std::string::npos) << report.adjusted[1];
}

TEST_F(ProfileModelTest, AFileThatCannotBeReadWhollyChangesNothing) {
    // Each of the three sections is valid alone; the cases leave one out, reorder them or add a
    // row no import takes.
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
    // Each problem maps to its own message: not a profile 618, missing sections 619, refused 621.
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
    // Gives profile 2 an extra key row, so an import that cleared or replaced keys before failing
    // would change the snapshot.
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
        // An empty text stands for a path that is never written.
        const std::string path = c.text.empty() ? folder_ / "missing.xml" : WriteFile("bad.xml", c.text);
        EXPECT_EQ(actions.Import(2, path).problem, c.problem);
        // ProblemText gives the message number shown for each problem.
        EXPECT_EQ(ProfileActions::ProblemText(c.problem), c.message);
        EXPECT_TRUE(RowsOf(*store_, 2) == before);
        EXPECT_EQ(store_->ReadProfileName(2), name);
        EXPECT_TRUE(services_.writes.empty());
    }
}

TEST_F(ProfileModelTest, TheProfileIsNamedAfterTheFileWithoutItsExtension) {
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<profile><profileinfo name="from inside"><keyitems/><Mouse_DPI dpi_flag="2" dpi_index="0" dpi_count="2"/><Mouse/></profileinfo></profile>
)";
    // The extension is dropped whatever its case; a name without one is kept whole; a file named
    // ".xml" would leave nothing, so the old name stays.
    const std::pair<const char*, const char*> cases[] = {
        {"game.xml", "game"}, {"Game.XML", "Game"}, {"no extension", "no extension"},
        {"鼠标.xml", "鼠标"}, {".xml", "Keep me"},  // nothing would be left: the old name stays
    };
    ProfileActions actions(services_);
    for (const auto& [file, name] : cases) {
        // Renamed before every case, so the ".xml" case has a known name to keep.
        store_->RenameProfile(3, "Keep me");
        const ui::ImportReport report = actions.Import(3, WriteFile(file, text));
        ASSERT_EQ(report.problem, ImportProblem::kNone) << file << ": " << report.reason;
        EXPECT_EQ(store_->ReadProfileName(3), name) << file;
        // Only the kept name is reported as an adjustment; every other case imports with nothing
        // adjusted.
        EXPECT_EQ(report.adjusted.empty(), std::string(file) != ".xml") << "the kept name is told";
    }
    // A name no profile may have is refused like a typed one.
    const std::string longName = std::string(65, 'n') + ".xml";
    // 65 bytes goes past the 64-byte limit that typed names have too.
    EXPECT_EQ(actions.Import(3, WriteFile(longName, text)).problem, ImportProblem::kRefused);
    // ProfileFileName keeps inner spaces, replaces '/' with '_' and adds ".xml".
    EXPECT_EQ(ui::ProfileFileName("Profile  2"), "Profile  2.xml");
    EXPECT_EQ(ui::ProfileFileName("a/b"), "a_b.xml");
}

TEST_F(ProfileModelTest, ExportIntoAFolderThatDoesNotExistFails) {
    ProfileActions actions(services_);
    // Export fails when the target folder is missing.
    EXPECT_FALSE(actions.Export(1, folder_ / "no such folder/p.xml"));
    FakePageServices noStore;
    // A store that is not opened fails export and gives kNoStore on import.
    noStore.opened = false;
    ProfileActions without(noStore);
    EXPECT_FALSE(without.Export(1, folder_ / "p.xml"));
    EXPECT_EQ(without.Import(1, folder_ / "p.xml").problem, ImportProblem::kNoStore);
}

}  // namespace
}  // namespace whisker::test
