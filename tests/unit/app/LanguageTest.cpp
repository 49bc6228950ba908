/*
 * Checks how the interface language is chosen, applied and remembered. Fixture tests set the
 * locale through environment variables, write a catalogue of installed languages, call
 * ReadIdentity and then SelectLanguage. They then compare its result with CurrentLanguage and with
 * the value stored under the application's registry key. Two tests without the fixture cover the
 * mapping from locale names to language identifiers and the order in which the desktop's locale
 * variables are read.
 */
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
        // emplace destroys any earlier ScopedEnv before making the new one, so a second call first
        // restores the old value. The three stronger variables are cleared so only LANG decides,
        // and the members put the environment back when the fixture is torn down.
        language_.emplace("LANGUAGE", std::nullopt);
        all_.emplace("LC_ALL", std::nullopt);
        messages_.emplace("LC_MESSAGES", std::nullopt);
        lang_.emplace("LANG", locale);
    }
    std::string StoredLanguage() {
        // value_or turns an absent value into "<missing>", so a missing entry never compares equal
        // to a number's text.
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
        // A fresh user home for each case means no choice stored by an earlier case can win over
        // the locale.
        test::ScopedXdgHome freshUser;
        SetLocale("de_DE.UTF-8");
        WriteCatalogue(c.languages);
        ReadIdentity();
        // All three must agree. For "1033,2052" German is not installed, so the result, the
        // current language and the stored value are all 1033.
        EXPECT_EQ(SelectLanguage(), c.expected);
        EXPECT_EQ(CurrentLanguage(), c.expected);
        EXPECT_EQ(StoredLanguage(), std::to_string(c.expected));
    }
}

TEST_F(LanguageSelection, FirstRunAlreadyShowsTheChosenLanguage) {
    SetLocale("de_DE.UTF-8");
    // The catalogue, not the packs on disk, says what is installed. A German pack exists, but 1031
    // is not listed, so the English text is shown.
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
    // Creates the application key so the stored choice written next has a place to go.
    ApplicationRegistry().OpenKey(ApplicationKeyPath(), true);
    SetStoredLanguage(1031);
    EXPECT_EQ(SelectLanguage(), 1031);  // stored choice wins over the locale

    WriteCatalogue("1033,2052");  // German removed from the installation
    ReadIdentity();
    // Once the stored language is gone, the choice falls to English rather than the locale's 2052,
    // and 1033 replaces the stored 1031.
    EXPECT_EQ(SelectLanguage(), 1033);
    EXPECT_EQ(StoredLanguage(), "1033");
}

TEST_F(LanguageSelection, UnwritableRegistryStillUsesTheUsersLanguage) {
    SetLocale("zh_CN.UTF-8");
    WriteCatalogue("1033,2052");
    ReadIdentity();
    // The configuration home is a file: no registry key can be created.
    test::WriteFileBytes(home_.ConfigHome(), "not a folder");
    // The zh_CN locale still gives 2052 even though nothing can be stored.
    EXPECT_EQ(SelectLanguage(), 2052);
    EXPECT_FALSE(ApplicationRegistry().KeyExists(ApplicationKeyPath()));
}

TEST(LocaleNames, MapToLanguageIdentifiers) {
    const struct {
        const char* locale;
        int lcid;
    } cases[] = {
        {"zh_CN.UTF-8", 2052}, {"zh_SG", 2052},       {"zh", 2052},
        {"zh_TW.UTF-8", 1028}, {"zh_HK", 1028},       {"zh_MO.UTF-8", 1028},
        {"zh-Hant", 1028},     {"ar_EG.UTF-8", 1025}, {"de_DE.UTF-8", 1031},
        {"de_AT", 1031},       {"en_GB.UTF-8", 1033}, {"en_US", 1033},
        {"es_ES.UTF-8", 1034}, {"es_MX", 1034},       {"fr_CA", 1036},
        {"hu_HU.UTF-8", 1038}, {"it_IT", 1040},       {"ja_JP.UTF-8", 1041},
        {"ko_KR.eucKR", 1042}, {"pl_PL", 1045},       {"ru_RU.UTF-8", 1049},
        {"th_TH", 1054},       {"tr_TR.UTF-8", 1055}, {"id_ID", 1057},
        {"uk_UA", 1058},       {"vi_VN.UTF-8", 1066}, {"ms_MY", 1086},
        {"ms", 1086},          {"pt_BR.UTF-8", 2070}, {"pt_PT@euro", 2070},
        {"sr@latin", 0},       {"nb_NO", 0},          {"C", 0},
        {"POSIX", 0},          {"C.UTF-8", 0},        {"", 0},
    };
    // Collects every identifier the table yields, so the loop below can require each offered
    // language to be reached by at least one locale name.
    std::set<int> mapped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(LcidFromLocaleName(c.locale), c.lcid);
        mapped.insert(c.lcid);
    }
    std::size_t count = 0;
    const LanguageName* offered = OfferedLanguages(&count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(mapped.count(offered[i].lcid), 1u) << "no locale above names " << offered[i].name;
    }
}

// The order of the C library's gettext: LANGUAGE (a priority list, ignored while the
// messages locale is C), then the first of LC_ALL, LC_MESSAGES and LANG that is set.
TEST(LocaleNames, TheDesktopsLanguageIsReadInTheCLibrarysOrder) {
    const std::set<int> everything = {2052, 1028, 1025, 1031, 1033, 1034, 1036, 1038, 1040, 1041,
                                      1042, 1045, 1049, 1054, 1055, 1057, 1058, 1066, 1086, 2070};
    const std::set<int> englishAndChinese = {kLcidEnglish, kLcidChineseSimplified};
    // Traced cases: LC_ALL ja beats LC_MESSAGES fr and LANG de, and an empty LC_ALL is skipped.
    // LANGUAGE entries are tried in order, passing over empty and uninstalled ones, so
    // "eo:pt_BR:de" gives 2070. A C entry ends the list in English, and a German LANG with only
    // English and Chinese installed gives 0.
    const struct {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        const std::set<int>* installed;
        int expected;  // 0: English, the untranslated texts
    } cases[] = {
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", &everything, 1031},
        {nullptr, nullptr, nullptr, "zh_TW.UTF-8", &everything, 1028},
        {nullptr, "ja_JP.UTF-8", "fr_FR", "de_DE", &everything, 1041},
        {nullptr, nullptr, "fr_FR.UTF-8", "de_DE", &everything, 1036},
        {nullptr, "", "ko_KR.UTF-8", "de_DE", &everything, 1042},  // empty counts as unset
        {"fr_FR:de_DE", "ja_JP.UTF-8", nullptr, nullptr, &everything, 1036},
        {":ru", nullptr, nullptr, "de_DE.UTF-8", &everything, 1049},
        {"eo:pt_BR:de", nullptr, nullptr, "de_DE.UTF-8", &everything, 2070},
        {"de:zh_CN", nullptr, nullptr, "de_DE.UTF-8", &englishAndChinese, 2052},
        {"eo", nullptr, nullptr, "de_DE.UTF-8", &everything, 0},  // no listed language installed
        {"C:de", nullptr, nullptr, "fr_FR.UTF-8", &everything, 0},
        {"de", nullptr, nullptr, "C", &everything, 0},      // C locale: LANGUAGE ignored
        {"de", nullptr, nullptr, nullptr, &everything, 0},  // no locale is the C locale
        {"de", "POSIX", nullptr, "fr_FR.UTF-8", &everything, 0},
        {"de", nullptr, nullptr, "C.UTF-8", &everything, 1031},  // a locale of its own
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", &englishAndChinese, 0},
        {nullptr, nullptr, nullptr, "sr_RS@latin", &everything, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "LANGUAGE=" << (c.language ? c.language : "-") << " LC_ALL=" << (c.all ? c.all : "-")
                     << " LC_MESSAGES=" << (c.messages ? c.messages : "-")
                     << " LANG=" << (c.lang ? c.lang : "-"));
        auto value = [](const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; };
        // Each ScopedEnv restores its variable at the end of the iteration, so no case leaks into
        // the next.
        ScopedEnv language("LANGUAGE", value(c.language));
        ScopedEnv all("LC_ALL", value(c.all));
        ScopedEnv messages("LC_MESSAGES", value(c.messages));
        ScopedEnv lang("LANG", value(c.lang));
        SetSupportedLanguages(*c.installed);
        EXPECT_EQ(UserDefaultUiLanguage(), c.expected);
    }
    // Empties the supported set so later tests do not inherit this test's installation.
    SetSupportedLanguages({});
}

}  // namespace
}  // namespace whisker
