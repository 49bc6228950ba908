/*
 * Builds a fake installed product under ModuleFolder. Platform module folder lookups are
 * redirected there, a catalogue config.xml lists four mice and two languages, two device
 * descriptions are copied from ShareDir, two language files are written and the data folders are
 * created. Tests then pick a device with SelectType and can add descriptions with
 * WriteDescription. The destructor clears the override and resets the language to English, so the
 * next test starts without them.
 */
#include "ProductFixture.h"

#include "app/AppFolders.h"
#include "app/AppIdentity.h"
#include "app/AppRegistry.h"
#include "app/Language.h"
#include "platform/Folders.h"

namespace whisker::test {

namespace {

const char* const kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<config>
  <language.info><lan value="1033"/><lan value="1031"/></language.info>
  <device>
    <mouse name="Whisker M1" device_type="1001" device_attr="whisker_m1" image="m1.png"/>
    <mouse name="Whisker M2" device_type="1002" device_attr="whisker_m2" image="m2.png"/>
    <mouse name="Tiny" device_type="2001" device_attr="tiny" image="tiny.png"/>
    <mouse name="Ghost" device_type="2002" device_attr="ghost" image="ghost.png"/>
  </device>
  <software caption="Whisker" version="1.0.0"/>
</config>
)";

}  // namespace

ProductFixture::ProductFixture() {
    platform::SetModuleFolderOverride(ModuleFolder());
    SetApplicationName(kDefaultApplicationName);
    SetCurrentLanguage(kLcidEnglish);
    WriteFileBytes(ModuleFolder() + "config.xml", kCatalogue);
    platform::CreateFolderTree(ModuleFolder() + "device");
    // Only the M1 and M2 descriptions are copied; Tiny and Ghost stay in the catalogue without a
    // file unless a test writes one.
    for (const char* name : {"whisker_m1.xml", "whisker_m2.xml"}) {
        WriteFileBytes(ModuleFolder() + "device/" + name, ReadFileBytes(ShareDir() + "device/" + name));
    }
    platform::CreateFolderTree(ModuleFolder() + "language");
    WriteFileBytes(ModuleFolder() + "language/1033.lan", "[LAN]\n61=Profile\n");
    WriteFileBytes(ModuleFolder() + "language/1031.lan", "[LAN]\n61=Profil\n");
    CreateDataFolders();
    ReadAppRegInt(kRegDeviceType);  // creates the application key
}

ProductFixture::~ProductFixture() {
    platform::SetModuleFolderOverride(std::nullopt);
    SetCurrentLanguage(kLcidEnglish);
}

void ProductFixture::SelectType(int deviceType) {
    SetStoredDeviceType(deviceType);
}

void ProductFixture::WriteDescription(const std::string& deviceAttr, const std::string& xml) {
    WriteFileBytes(ModuleFolder() + "device/" + deviceAttr + ".xml", xml);
}

// A failed lookup is recorded as a non-fatal failure naming the key, and whatever value then holds
// is returned.
std::string ProductFixture::Config(ProfileId profile, const std::string& key) {
    std::string value;
    EXPECT_TRUE(store_.GetConfigValue(profile, key, value)) << key;
    return value;
}

}  // namespace whisker::test
