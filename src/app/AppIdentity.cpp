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

const std::string& ApplicationName() {
    return NameStorage();
}
// Setting the same name again writes nothing, so that a second start-up in one process
// (tests that run whiskerctl beside a session) does not race the threads that read it.
void SetApplicationName(const std::string& name) {
    if (NameStorage() != name) {
        NameStorage() = name;
    }
}

const std::string& ThemeName() {
    return ThemeStorage();
}
void SetThemeName(const std::string& theme) {
    ThemeStorage() = theme;
}

}  // namespace whisker
