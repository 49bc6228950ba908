#include "app/Language.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "app/AppRegistry.h"
#include "descriptions/ProductCatalogue.h"

namespace whisker {

namespace {

std::atomic<int> g_currentLanguage{kLcidEnglish};
thread_local int t_threadLanguage = 0;  // 0: the process's language

std::set<int>& SupportedStorage() {
    static std::set<int> languages;
    return languages;
}

constexpr LanguageName kOfferedLanguages[] = {
    {2052, "简体中文"},        {1028, "繁體中文"},       {1025, "اللغة العربية"}, {1031, "Deutsch"},
    {1033, "English"},         {1034, "Español"},        {1036, "Français"},      {1038, "Magyar"},
    {1040, "Italiano"},        {1041, "日本語にほんご"}, {1042, "한국어"},        {1045, "Polski"},
    {1049, "Русский язык"},    {1054, "ภาษาไทย"},        {1055, "Türkçe"},        {1057, "Bahasa Indonesia"},
    {1058, "Українська мова"}, {1066, "Tiếng Việt"},     {1086, "Bahasa Melayu"}, {2070, "Português"},
};

struct LocaleLanguage {
    std::string_view language;  // ISO 639 code
    int lcid;
};

// One identifier per language; Chinese is told apart by territory or script below.
constexpr LocaleLanguage kLocaleLanguages[] = {
    {"ar", 1025}, {"de", 1031}, {"en", 1033}, {"es", 1034}, {"fr", 1036}, {"hu", 1038}, {"it", 1040},
    {"ja", 1041}, {"ko", 1042}, {"pl", 1045}, {"ru", 1049}, {"th", 1054}, {"tr", 1055}, {"id", 1057},
    {"uk", 1058}, {"vi", 1066}, {"ms", 1086}, {"pt", 2070}, {"zh", 2052},
};

std::string Lowercase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

bool IsTraditionalChinese(std::string_view rest) {
    const std::string lower = Lowercase(rest);
    return lower.rfind("tw", 0) == 0 || lower.rfind("hk", 0) == 0 || lower.rfind("mo", 0) == 0 ||
           lower.rfind("hant", 0) == 0;
}

// The locale names a C library treats as the untranslated messages. glibc reads "POSIX" as
// "C"; "C.UTF-8" is a locale of its own.
bool IsPlainCLocale(std::string_view locale) {
    return locale == "C" || locale == "POSIX";
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The first language of a LANGUAGE list that is installed, in the list's order; 0 when none
// is, or when the list reaches "C", which stands for the untranslated (English) texts.
int FirstInstalledOfList(std::string_view list, const std::set<int>& installed) {
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string entry(list.substr(0, colon));
        if (IsPlainCLocale(entry)) {
            return 0;
        }
        const int lcid = LcidFromLocaleName(entry);
        if (installed.count(lcid) != 0) {
            return lcid;
        }
        list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
    }
    return 0;
}

}  // namespace

int CurrentLanguage() {
    return t_threadLanguage != 0 ? t_threadLanguage : g_currentLanguage.load();
}
void SetCurrentLanguage(int lcid) {
    g_currentLanguage.store(lcid);
}

ScopedThreadLanguage::ScopedThreadLanguage(int lcid) : previous_(t_threadLanguage) {
    t_threadLanguage = lcid;
}
ScopedThreadLanguage::~ScopedThreadLanguage() {
    t_threadLanguage = previous_;
}

const std::set<int>& SupportedLanguages() {
    return SupportedStorage();
}
void SetSupportedLanguages(const std::set<int>& languages) {
    SupportedStorage() = languages;
}

const LanguageName* OfferedLanguages(std::size_t* count) {
    *count = std::size(kOfferedLanguages);
    return kOfferedLanguages;
}

bool IsRightToLeftLanguage(int lcid) {
    constexpr int kLcidArabic = 1025;
    return lcid == kLcidArabic;
}

int LcidFromLocaleName(const std::string& locale) {
    // language[_territory][.codeset][@modifier], also language-territory as in LANGUAGE
    const std::size_t end = locale.find_first_of("_-.@");
    const std::string language = Lowercase(std::string_view(locale).substr(0, end));
    const std::string_view rest =
        end == std::string::npos ? std::string_view() : std::string_view(locale).substr(end + 1);
    if (language == "zh" && IsTraditionalChinese(rest)) {
        return 1028;
    }
    for (const LocaleLanguage& entry : kLocaleLanguages) {
        if (entry.language == language) {
            return entry.lcid;
        }
    }
    return 0;
}

LocaleEnvironment ReadLocaleEnvironment() {
    return {Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")};
}

int DesktopLanguage(const LocaleEnvironment& environment, const std::set<int>& installed) {
    // The C library's messages locale: the first of LC_ALL, LC_MESSAGES and LANG that is set
    // and not empty, and "C" when none is.
    std::string locale = "C";
    for (const std::string* value : {&environment.lc_all, &environment.lc_messages, &environment.lang}) {
        if (!value->empty()) {
            locale = *value;
            break;
        }
    }
    // gettext ignores LANGUAGE while that locale is "C", so that programs keep their
    // untranslated texts there; otherwise LANGUAGE alone decides, entry by entry, and a list
    // with no installed language gives the untranslated texts. Whisker follows the same
    // rule from the variables themselves, without asking whether the C library has that
    // locale generated: the packs bring their own texts.
    if (IsPlainCLocale(locale)) {
        return 0;
    }
    if (!environment.language.empty()) {
        return FirstInstalledOfList(environment.language, installed);
    }
    const int lcid = LcidFromLocaleName(locale);
    return installed.count(lcid) != 0 ? lcid : 0;
}

int UserDefaultUiLanguage() {
    return DesktopLanguage(ReadLocaleEnvironment(), SupportedLanguages());
}

void SetStoredLanguage(int lcid) {
    WriteAppRegString(kRegLanguage, std::to_string(lcid));
}

int SelectLanguage() {
    platform::Registry registry = ApplicationRegistry();
    const std::string key = ApplicationKeyPath();
    // No stored choice reads as 0. A registry that cannot be created also counts as no
    // choice, so the user's own language is still used for this run.
    int candidate = 0;
    if (registry.OpenKey(key, /*create=*/false) == platform::Registry::OpenStatus::Opened) {
        candidate = ParseDecimal(registry.QueryValue(key, kRegLanguage).value_or(""));
    } else {
        registry.OpenKey(key, /*create=*/true);
    }

    int language = candidate;
    if (candidate == 0) {
        const int userLanguage = UserDefaultUiLanguage();
        language = userLanguage != 0 ? userLanguage : kLcidEnglish;
        SetStoredLanguage(language);
    }
    if (SupportedLanguages().count(language) == 0) {
        language = kLcidEnglish;
        SetStoredLanguage(language);
    }
    SetCurrentLanguage(language);
    return language;
}

}  // namespace whisker
