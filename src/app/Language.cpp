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

// The first non-empty entry of the variables gettext consults, in its order of priority.
std::string EnvironmentLocale() {
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr) {
            continue;
        }
        std::string_view list(value);
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            const std::string_view entry = list.substr(0, colon);
            if (!entry.empty()) {
                return std::string(entry);
            }
            if (colon == std::string_view::npos) {
                break;
            }
            list.remove_prefix(colon + 1);
        }
    }
    return {};
}

}  // namespace

int CurrentLanguage() {
    return g_currentLanguage.load();
}
void SetCurrentLanguage(int lcid) {
    g_currentLanguage.store(lcid);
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

int UserDefaultUiLanguage() {
    return LcidFromLocaleName(EnvironmentLocale());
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
        language = SupportedLanguages().count(userLanguage) != 0 ? userLanguage : kLcidEnglish;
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
