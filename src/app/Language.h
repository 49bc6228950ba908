#pragma once

#include <map>
#include <set>
#include <string>

// The interface language: one process-wide Windows language identifier (LCID), for
// example 1033 (English) or 2052 (Simplified Chinese), chosen at start-up and changed by
// the settings page. Language packs and the stored choice are named by it.
namespace whisker {

inline constexpr int kLcidEnglish = 1033;
inline constexpr int kLcidChineseSimplified = 2052;

int CurrentLanguage();
void SetCurrentLanguage(int lcid);

// While it lives, CurrentLanguage is `lcid` on the calling thread only, whatever the
// interface shows: the window serves whiskerctl's commands on threads of their own, and
// whiskerctl speaks English whichever language the window is in.
class ScopedThreadLanguage {
public:
    explicit ScopedThreadLanguage(int lcid);
    ~ScopedThreadLanguage();
    ScopedThreadLanguage(const ScopedThreadLanguage&) = delete;
    ScopedThreadLanguage& operator=(const ScopedThreadLanguage&) = delete;

private:
    int previous_;
};

// The languages the catalogue lists as installed (set once at start-up).
const std::set<int>& SupportedLanguages();
void SetSupportedLanguages(const std::set<int>& languages);

// A language the settings page offers, in the order it lists them.
struct LanguageName {
    int lcid;
    const char* name;  // in its own language
};
const LanguageName* OfferedLanguages(std::size_t* count);

// Whether the language is written right to left (Arabic): the window then mirrors.
bool IsRightToLeftLanguage(int lcid);

// The LCID of a POSIX locale name such as "de_DE.UTF-8" or "zh_TW"; 0 when the
// language is not one Whisker knows.
int LcidFromLocaleName(const std::string& locale);

// The locale variables of the desktop session; an unset variable is empty.
struct LocaleEnvironment {
    std::string language;  // LANGUAGE: GNU's list of languages by priority, colon-separated
    std::string lc_all;
    std::string lc_messages;
    std::string lang;
};
LocaleEnvironment ReadLocaleEnvironment();

// The installed language the desktop asks for, by the rule the C library's gettext uses for
// messages: the locale is the first of LC_ALL, LC_MESSAGES and LANG that is not empty; when
// it is "C" or "POSIX" (or none is set) LANGUAGE is ignored and the answer is 0; otherwise
// a non-empty LANGUAGE decides alone (its first installed entry, 0 when it has none or
// reaches "C"), and without it the locale's language does when installed. 0 stands for
// the untranslated texts, English.
int DesktopLanguage(const LocaleEnvironment& environment, const std::set<int>& installed);

// DesktopLanguage of this process's environment among the supported languages.
int UserDefaultUiLanguage();

// Start-up choice: the stored "LCID" when it is still installed, otherwise the user's
// own language when installed, otherwise English; the choice is stored back.
// Sets and returns the current language.
int SelectLanguage();

// Stores the choice as "LCID", only when the application key exists.
void SetStoredLanguage(int lcid);

}  // namespace whisker
