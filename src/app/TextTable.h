#pragma once

#include <string>

// Interface texts by number from the current language pack
// (<module folder>/language/<LCID>.lan, section "LAN", key = the text id in decimal).
namespace whisker {

inline constexpr const char* kTextSection = "LAN";

// Path of the pack of a language.
std::string LanguagePackPath(int lcid);

// The text of `id` in the current language; empty when the section or the id is missing.
// A pack without interface texts (missing, unreadable, not a regular file, garbage) is
// replaced by the English texts built into the program, so that no label is ever blank for
// want of a pack. Packs are cached, but a language change or an edited pack takes effect at
// the next call. Safe to call from any thread.
std::string GetText(int id, const std::string& section = kTextSection);

// The same lookup in a given language.
std::string GetTextIn(int lcid, int id, const std::string& section = kTextSection);

// Empty when the pack of `lcid` holds interface texts; otherwise a sentence naming the pack,
// why it is not used, and that the built-in English texts are used instead.
std::string LanguagePackProblem(int lcid);

}  // namespace whisker
