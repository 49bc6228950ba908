/*
 * Reads and writes the application's values under SOFTWARE\<application name> in the registry file
 * of the current application name, parsing stored text with ParseDecimal.
 */
#include "app/AppRegistry.h"

#include "app/AppIdentity.h"
#include "descriptions/ProductCatalogue.h"

namespace whisker {

using platform::Registry;

std::string ApplicationKeyPath() {
    return "SOFTWARE\\" + ApplicationName();
}

Registry ApplicationRegistry() {
    return Registry::ForApplication(ApplicationName());
}

int ReadAppRegInt(const std::string& valueName) {
    Registry registry = ApplicationRegistry();
    // Reading creates the key when it is missing; when the key cannot be opened the value reads as
    // 0.
    if (registry.OpenKey(ApplicationKeyPath(), /*create=*/true) != Registry::OpenStatus::Opened) {
        return 0;
    }
    return ParseDecimal(registry.QueryValue(ApplicationKeyPath(), valueName).value_or(""));
}

void WriteAppRegString(const std::string& valueName, const std::string& text) {
    Registry registry = ApplicationRegistry();
    // Writing never creates the key, so a value written before the key exists is dropped.
    if (registry.OpenKey(ApplicationKeyPath(), /*create=*/false) == Registry::OpenStatus::Opened) {
        registry.SetValue(ApplicationKeyPath(), valueName, text);
    }
}

int GetStoredDeviceType() {
    // No OpenKey here: a missing key or value parses as empty text.
    const Registry registry = ApplicationRegistry();
    return ParseDecimal(registry.QueryValue(ApplicationKeyPath(), kRegDeviceType).value_or(""));
}

void SetStoredDeviceType(int deviceType) {
    WriteAppRegString(kRegDeviceType, std::to_string(deviceType));
}

}  // namespace whisker
