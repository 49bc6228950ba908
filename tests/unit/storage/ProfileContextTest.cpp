/*
 * Tests ProfileContext on top of a store opened through SelectProduct, and the naming helpers it
 * relies on. EnsureProfiles fills an empty product database with four named profiles seeded from
 * the product's DPI description, marks one active and returns its name. On later calls it keeps
 * what exists and only repairs the active mark. Names are stored in the language current when they
 * are created, and DisplayProfileName swaps a leading default word of any shipped language for the
 * current one when a name is shown.
 */
#include "storage/ProfileContext.h"

#include <gtest/gtest.h>

#include "ProductFixture.h"
#include "StoreFixture.h"
#include "app/AppFolders.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "descriptions/ConfigKeys.h"
#include "descriptions/ProductCatalogue.h"
#include "platform/IniFile.h"
#include "storage/ProductSelection.h"
#include "storage/ProfileNames.h"

namespace whisker::test {
namespace {

class ProfileContextTest : public ProductFixture {
protected:
    // Selects a product with a throwaway description; the ASSERT only stops this helper, so the
    // calling test carries on after a failed open.
    void Select(int type) {
        SelectType(type);
        MouseDescription description;
        ASSERT_TRUE(SelectProduct(store_, description).databaseOpened);
    }
};

TEST_F(ProfileContextTest, FirstUseCreatesFourProfilesWithTheProductsDpiValues) {
    Select(1001);
    // The first call finds no profiles, creates four, makes profile 1 active and returns its name.
    EXPECT_EQ(context_.EnsureProfiles(), "Profile 1");
    EXPECT_EQ(context_.CurrentProfile(), 1);
    EXPECT_EQ(store_.GetActiveProfile(), 1);

    std::vector<ProfileRecord> profiles;
    ASSERT_EQ(store_.ListProfiles(profiles), 4);
    RawDatabase raw(store_.Path());
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(profiles[n - 1].profile, n);
        EXPECT_EQ(profiles[n - 1].name, "Profile " + std::to_string(n));
        // Each profile has exactly the 39 seed rows that AddProfile writes, so the DPI defaults
        // update rows rather than add them.
        EXPECT_EQ(raw.Single("SELECT count(*) FROM t_configdata WHERE profile = " + std::to_string(n)), "39");
        // whisker_m1.xml: default_dpi 2, six stages 400 .. 12000, first colour #FF5A5A.
        EXPECT_EQ(Config(n, config::kDpiIndex), "2");
        EXPECT_EQ(Config(n, config::kDpiCount), "6");
        EXPECT_EQ(Config(n, config::StageKey(0, config::kStageValue)), "400");
        EXPECT_EQ(Config(n, config::StageKey(5, config::kStageValue)), "12000");
        // The described first colour is stored with its bytes reversed, hence 0x5A5AFF.
        EXPECT_EQ(Config(n, config::StageKey(0, config::kStageRgb)), std::to_string(0x5A5AFF));
        EXPECT_EQ(Config(n, config::kReportRate), "1");
        EXPECT_EQ(Config(n, config::kSleepLight), "30");
        EXPECT_EQ(Config(n, config::StageKey(6, config::kStageValue)), "26000")
            << "seed kept where the description says nothing";
    }
    // Only one of the four profiles carries status 1.
    EXPECT_EQ(raw.Single("SELECT count(*) FROM t_profile_data WHERE status = 1"), "1");
}

TEST_F(ProfileContextTest, LaterRunsKeepTheProfilesAndRepairAMissingActiveOne) {
    Select(1001);
    context_.EnsureProfiles();
    // With profiles already present, a second call keeps them and returns the name of whichever is
    // active, here the renamed profile 3.
    store_.SetActiveProfile(3);
    store_.RenameProfile(3, "Work");
    EXPECT_EQ(context_.EnsureProfiles(), "Work");
    EXPECT_EQ(context_.CurrentProfile(), 3);

    {
        RawDatabase raw(store_.Path());
        // Clearing every status through a second connection leaves no active profile; the braces
        // close that connection before the store is used again.
        raw.Exec("UPDATE t_profile_data SET status = 0");
    }
    // The repair makes profile 1 active again without creating more profiles.
    context_.EnsureProfiles();
    EXPECT_EQ(context_.CurrentProfile(), 1);
    EXPECT_EQ(store_.GetActiveProfile(), 1);
    std::vector<ProfileRecord> profiles;
    EXPECT_EQ(store_.ListProfiles(profiles), 4);
}

TEST_F(ProfileContextTest, ProfilesAreNamedInTheCurrentLanguageAndShownInAnother) {
    // The language is set before the product is selected, because EnsureProfiles names the new
    // profiles with the current pack's word.
    SetCurrentLanguage(1031);
    Select(1002);
    EXPECT_EQ(context_.EnsureProfiles(), "Profil 1");
    EXPECT_EQ(store_.ReadProfileName(2), "Profil 2");
    SetCurrentLanguage(kLcidEnglish);
    // ShowProfileName translates the stored name for display only.
    EXPECT_EQ(context_.ShowProfileName(), "Profile 1");
    EXPECT_EQ(store_.ReadProfileName(1), "Profil 1") << "showing never changes the stored name";
}

TEST_F(ProfileContextTest, NoConnectionMeansNoProfile) {
    // No product was selected, so there is no database: the name is empty and the current profile
    // is 0.
    EXPECT_EQ(context_.EnsureProfiles(), "");
    EXPECT_EQ(context_.CurrentProfile(), 0);
}

// DisplayProfileName matches a default word only at the very start of the stored name, takes the
// longest word that fits, and puts the current word in its place. Whatever follows is kept after
// one blank, so "Profiles" with "Profile" matched gives "Profile s". An empty current word leaves
// the name unchanged.
TEST(DisplayProfileName, DefaultWordsOfEveryLanguageBecomeTheCurrentWord) {
    const struct {
        const char* stored;
        const char* word;
        const char* shown;
    } kCases[] = {
        {"Profile 1", "Profile", "Profile 1"},
        {"Profile 1", "Profil", "Profil 1"},
        {"配置 2", "Profile", "Profile 2"},
        {"Beállítások 3", "Profile", "Profile 3"},
        {"Beállítá 3", "Profile", "Beállítá 3"},  // shorter than the word: no match
        {"Profil 4", "Profile", "Profile 4"},
        {" Ustawienia 1", "Profile", "Profile 1"},
        {"Ustawienia 1", "Profile", "Ustawienia 1"},  // the Polish word starts with a blank
        {"การตั้งค่า 2", "設定", "設定 2"},
        {"Cấu hình 1", "Profile", "Profile 1"},
        {"Türkçe 2", "Profil", "Profil 2"},     // the earlier Turkish word still matches
        {"Profilo 2", "Profile", "Profile 2"},  // not "Profil" and a stray "o"
        {"設定檔 3", "Profile", "Profile 3"},   // not "設定" and a stray "檔"
        {"設定 3", "Profile", "Profile 3"},
        {"My Profile", "Profile", "My Profile"},  // the word later in the name is not a default name
        {"Profiles", "Profile", "Profile s"},
        {"Profile", "Profil", "Profil"},
        {"Profile 1", "", "Profile 1"},  // no text 61 in the pack
        {"", "Profile", ""},
        {"🎮 Profile", "Profile", "🎮 Profile"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(DisplayProfileName(c.stored, c.word), c.shown) << c.stored << " / " << c.word;
    }
}

// A profile named in any shipped language reads in the words of any other.
TEST(DisplayProfileName, NamesMadeWithEveryPacksWordFollowTheLanguage) {
    std::vector<std::string> words;
    // Reads text kProfileWordTextId from each language pack the catalogue lists, and every pack
    // must have one.
    for (int lcid : ReadCatalogueIdentity(ShareDir()).languages) {
        const std::string pack = ShareDir() + "language/" + std::to_string(lcid) + ".lan";
        const std::string word =
            platform::IniFile::Load(pack).Value(kTextSection, std::to_string(kProfileWordTextId));
        ASSERT_FALSE(word.empty()) << pack;
        words.push_back(word);
    }
    ASSERT_EQ(words.size(), 20u);
    // Every ordered pair of the 20 words is tried: a name that InitialProfileName made with one
    // word must show with the other word and the number 2.
    for (const std::string& made : words) {
        for (const std::string& shown : words) {
            EXPECT_EQ(DisplayProfileName(InitialProfileName(made, 2), shown), shown + " 2")
                << made << " / " << shown;
        }
    }
}

}  // namespace
}  // namespace whisker::test
