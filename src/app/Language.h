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

// The user's interface language from the environment (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG, the first one set); 0 when none names a known language.
int UserDefaultUiLanguage();

// Start-up choice: the stored "LCID" when it is still installed, otherwise the user's
// own language when installed, otherwise English; the choice is stored back.
// Sets and returns the current language.
int SelectLanguage();

// Stores the choice as "LCID", only when the application key exists.
void SetStoredLanguage(int lcid);

}  // namespace whisker
