#pragma once

#include <string>

// How profile names are made and shown. New profiles are named after the language's word
// for "profile" (text 61) and a number; such a name is shown with the word of the
// current language, so a profile created in one language reads naturally in another.
namespace whisker {

inline constexpr int kProfileWordTextId = 61;

// The word for new profile names: text 61 of the current language, or "Profile" when
// the language pack lacks it (a name must never be just " 1").
std::string ProfileWord();

// "<word> <number>", the name of the n-th initial profile.
std::string InitialProfileName(const std::string& word, int number);

// The name to show for a stored name. When it starts with one of the words that text 61
// has in the shipped languages, that word becomes `word`, a blank, then the rest of the
// name (which keeps its own leading blank). Any other name, or an empty `word`, is shown
// as stored.
std::string DisplayProfileName(const std::string& storedName, const std::string& word);

}  // namespace whisker
