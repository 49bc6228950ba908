#include "app/AppIdentity.h"

namespace whisker {

namespace {
std::string& NameStorage() {
    static std::string name = kDefaultApplicationName;
    return name;
}
std::string& ThemeStorage() {
    static std::string theme = kDefaultThemeName;
    return theme;
}
}  // namespace

const std::string& ApplicationName() { return NameStorage(); }
void SetApplicationName(const std::string& name) { NameStorage() = name; }

const std::string& ThemeName() { return ThemeStorage(); }
void SetThemeName(const std::string& theme) { ThemeStorage() = theme; }

}  // namespace whisker
