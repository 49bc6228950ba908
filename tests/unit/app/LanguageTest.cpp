#include "app/Language.h"

#include "AppFixture.h"
#include "app/AppIdentity.h"
#include "app/AppRegistry.h"
#include "app/Startup.h"
#include "app/TextTable.h"

namespace whisker {
namespace {

using test::ScopedEnv;

class LanguageSelection : public test::AppFixture {
protected:
    // The locale variables a desktop session sets, from the strongest to the weakest.
    void SetLocale(const char* locale) {
        language_.emplace("LANGUAGE", std::nullopt);
        all_.emplace("LC_ALL", std::nullopt);
        messages_.emplace("LC_MESSAGES", std::nullopt);
        lang_.emplace("LANG", locale);
    }
    std::string StoredLanguage() {
        return ApplicationRegistry().QueryValue(ApplicationKeyPath(), kRegLanguage).value_or("<missing>");
    }

    std::optional<ScopedEnv> language_, all_, messages_, lang_;
};

TEST_F(LanguageSelection, FirstStartTakesTheUsersLanguageWhenInstalled) {
    const struct {
        const char* languages;
        int expected;
    } cases[] = {
        {"1033,2052,1031", 1031},  // German installed: German
        {"1033,2052", 1033},       // not installed: English
        {"", 1033},                // no language listed at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages);
        test::ScopedXdgHome freshUser;
        SetLocale("de_DE.UTF-8");
        WriteCatalogue(c.languages);
        ReadIdentity();
        EXPECT_EQ(SelectLanguage(), c.expected);
        EXPECT_EQ(CurrentLanguage(), c.expected);
        EXPECT_EQ(StoredLanguage(), std::to_string(c.expected));
    }
}

TEST_F(LanguageSelection, FirstRunAlreadyShowsTheChosenLanguage) {
    SetLocale("de_DE.UTF-8");
    WriteCatalogue("1033,2052");
    WritePack(1033, "1=Whisker\n");
    WritePack(1031, "1=Whisker auf Deutsch\n");
    ReadIdentity();
    SelectLanguage();
    EXPECT_EQ(GetText(1), "Whisker");
}

TEST_F(LanguageSelection, StoredChoiceIsKeptOnlyWhileInstalled) {
    SetLocale("zh_CN.UTF-8");
    WriteCatalogue("1033,2052,1031");
    ReadIdentity();
    ApplicationRegistry().OpenKey(ApplicationKeyPath(), true);
    SetStoredLanguage(1031);
    EXPECT_EQ(SelectLanguage(), 1031);  // stored choice wins over the locale

    WriteCatalogue("1033,2052");  // German removed from the installation
    ReadIdentity();
    EXPECT_EQ(SelectLanguage(), 1033);
    EXPECT_EQ(StoredLanguage(), "1033");
}

TEST_F(LanguageSelection, UnwritableRegistryStillUsesTheUsersLanguage) {
    SetLocale("zh_CN.UTF-8");
    WriteCatalogue("1033,2052");
    ReadIdentity();
    // The configuration home is a file: no registry key can be created.
    test::WriteFileBytes(home_.ConfigHome(), "not a folder");
    EXPECT_EQ(SelectLanguage(), 2052);
    EXPECT_FALSE(ApplicationRegistry().KeyExists(ApplicationKeyPath()));
}

TEST(LocaleNames, MapToLanguageIdentifiers) {
    const struct {
        const char* locale;
        int lcid;
    } cases[] = {
        {"de_DE.UTF-8", 1031},
        {"de_AT", 1031},
        {"en_GB.UTF-8", 1033},
        {"zh_CN.UTF-8", 2052},
        {"zh_TW.UTF-8", 1028},
        {"zh_HK", 1028},
        {"zh-Hant", 1028},
        {"zh", 2052},
        {"pt_BR.UTF-8", 2070},
        {"uk_UA", 1058},
        {"ms_MY", 1086},
        {"sr@latin", 0},
        {"C", 0},
        {"POSIX", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(LcidFromLocaleName(c.locale), c.lcid);
    }
}

TEST(LocaleNames, LanguageListComesFirstThenLcAll) {
    ScopedEnv language("LANGUAGE", ":fr_FR:de_DE");
    ScopedEnv all("LC_ALL", "ja_JP.UTF-8");
    EXPECT_EQ(UserDefaultUiLanguage(), 1036);
    ScopedEnv noLanguage("LANGUAGE", std::nullopt);
    EXPECT_EQ(UserDefaultUiLanguage(), 1041);
}

}  // namespace
}  // namespace whisker
