#pragma once

#include <string>

// The application's identity: its name (the catalogue's software caption) names the
// single-instance lock, the registry branch and the per-user data folder; the theme
// names the skin folder. Both are set once at start-up on the main thread, before any
// other thread exists, and only read afterwards.
namespace whisker {

inline constexpr const char* kDefaultApplicationName = "Whisker";
inline constexpr const char* kDefaultThemeName = "default";

const std::string& ApplicationName();
void SetApplicationName(const std::string& name);

const std::string& ThemeName();
void SetThemeName(const std::string& theme);

}  // namespace whisker
