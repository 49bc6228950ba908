// Checks of the shipped language packs against the text ids the system uses.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <set>
#include <sstream>

#include "app/TextTable.h"
#include "descriptions/ProductCatalogue.h"
#include "descriptions/XmlDocument.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

namespace whisker {
namespace {

// One id per line, skipping blank lines and lines starting with '#'; a missing file gives an empty
// set, which the size assertion in the test then rejects.
std::set<int> RequiredIds() {
    std::ifstream in(test::TestDataDir() + "required_text_ids.txt");
    std::set<int> ids;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') {
            ids.insert(std::stoi(line));
        }
    }
    return ids;
}

// The ids a pack defines, from its "<id>=" lines.
std::set<int> IdsInPack(const std::string& path) {
    std::istringstream in(test::ReadFileBytes(path));
    std::set<int> ids;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        // Example: "1203=Save" adds 1203; section headers and other lines that do not start with a
        // digit are skipped.
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) &&
            equals != std::string::npos) {
            ids.insert(std::stoi(line.substr(0, equals)));
        }
    }
    return ids;
}

std::vector<std::string> ShippedPacks() {
    std::vector<std::string> packs;
    const std::string folder = test::ShareDir() + "language/";
    // A missing folder yields no packs; readdir's order is unspecified, so any pack may end up
    // first.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // The length check keeps a name that is only ".lan" out.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lan") == 0) {
                packs.push_back(folder + name);
            }
        }
        closedir(dir);
    }
    return packs;
}

// Text ids the mouse descriptions name for their buttons and factory functions.
std::set<int> IdsInDescriptions() {
    std::set<int> ids;
    for (const ProductEntry& product : ReadCatalogue(test::ShareDir()).products) {
        XmlDocument description;
        // A description that fails to load is reported, but the scan still goes on to the other
        // products.
        EXPECT_TRUE(description.LoadFile(test::ShareDir() + "device/" + product.device_attr + ".xml"))
            << product.device_attr;
        // Descends from the mouse element into mouse_key, so only the key elements inside it are
        // read.
        if (!description.FindNext("mouse") || !description.EnterElement() ||
            !description.FindNext("mouse_key") || !description.EnterElement()) {
            ADD_FAILURE() << product.device_attr << " has no buttons";
            continue;
        }
        while (description.FindNext("key")) {
            // Both the button's name and its function description hold text ids.
            ids.insert(ParseDecimal(description.GetAttribute("name")));
            ids.insert(ParseDecimal(description.GetAttribute("func_desc")));
        }
    }
    return ids;
}

TEST(LanguagePacks, EveryPackHasEveryTextTheSystemUses) {
    const std::set<int> required = RequiredIds();
    // The lower bounds keep the test from passing with nothing to check, such as when the share
    // folder is wrong.
    ASSERT_GT(required.size(), 100u);
    const std::vector<std::string> packs = ShippedPacks();
    ASSERT_GE(packs.size(), 2u);
    const std::set<int> fromDescriptions = IdsInDescriptions();

    for (const std::string& path : packs) {
        SCOPED_TRACE(path);
        const platform::IniFile pack = platform::IniFile::Load(path);
        for (int id : required) {
            // An empty value counts as missing, whether the id is absent or its text is blank.
            EXPECT_NE(pack.Value(kTextSection, std::to_string(id)), "") << "text " << id;
        }
        for (int id : fromDescriptions) {
            EXPECT_NE(pack.Value(kTextSection, std::to_string(id)), "") << "description text " << id;
        }
        // Comparing every pack with the first forces all packs to define the same ids, not just
        // the required ones.
        EXPECT_EQ(IdsInPack(path), IdsInPack(packs.front())) << "packs define different ids";
    }
}

TEST(LanguagePacks, EveryInstalledLanguageHasAPack) {
    const CatalogueIdentity identity = ReadCatalogueIdentity(test::ShareDir());
    ASSERT_FALSE(identity.languages.empty());
    for (int lcid : identity.languages) {
        // Every lcid in the catalogue's language list needs a language/<lcid>.lan file in the
        // share folder.
        EXPECT_TRUE(platform::IsRegularFile(test::ShareDir() + "language/" + std::to_string(lcid) + ".lan"))
            << lcid;
    }
}

}  // namespace
}  // namespace whisker
