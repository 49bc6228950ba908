/*
 * Sets up each app test: the constructor points the module folder at a private temporary folder
 * and resets the application name and language state. The destructor clears the override and
 * resets the same state, so no test sees what another left behind. The write helpers put a
 * catalogue and language packs into that folder.
 */
#include "AppFixture.h"

#include <set>

#include "app/AppIdentity.h"
#include "app/Language.h"
#include "platform/Folders.h"

namespace whisker::test {

AppFixture::AppFixture() {
    platform::SetModuleFolderOverride(ModuleFolder());
    SetApplicationName(kDefaultApplicationName);
    SetSupportedLanguages({});
    SetCurrentLanguage(kLcidEnglish);
}

AppFixture::~AppFixture() {
    platform::SetModuleFolderOverride(std::nullopt);
    SetApplicationName(kDefaultApplicationName);
    SetSupportedLanguages({});
    SetCurrentLanguage(kLcidEnglish);
}

void AppFixture::WriteCatalogue(const std::string& languageValues) {
    std::string languages;
    std::size_t start = 0;
    while (start < languageValues.size()) {
        std::size_t comma = languageValues.find(',', start);
        if (comma == std::string::npos) {
            comma = languageValues.size();
        }
        // Example: "1033,2052" gives two lan elements, a trailing comma adds none, "1033,,2052"
        // adds one with an empty value, and an empty input writes an empty list.
        languages += "<lan value=\"" + languageValues.substr(start, comma - start) + "\"/>";
        start = comma + 1;
    }
    WriteFileBytes(ModuleFolder() + "config.xml", "<config><language.info>" + languages +
                                                      "</language.info><software caption=\"Whisker Test\" "
                                                      "version=\"1.0\"/></config>");
}

void AppFixture::WritePack(int lcid, const std::string& body) {
    // Packs land in language/<lcid>.lan below the module folder and begin with the [LAN] section
    // header; WriteFileBytes creates the language folder.
    WriteFileBytes(ModuleFolder() + "language/" + std::to_string(lcid) + ".lan", "[LAN]\n" + body);
}

}  // namespace whisker::test
