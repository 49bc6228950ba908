/*
 * Builds the update settings from the catalogue's software address, the compiled-in version, an
 * ini file in the module folder and the default download folder. A process-wide override, stored
 * behind a mutex, is applied last, so it can replace any loaded field.
 */
#include "update/UpdateSettings.h"

#include <mutex>

#include "WhiskerVersion.h"
#include "app/AppFolders.h"
#include "app/AppIdentity.h"
#include "platform/IniFile.h"
#include "platform/TraceLog.h"
#include "update/UpdateFolder.h"

namespace whisker::update {

namespace {

std::mutex& OverrideMutex() {
    // Function-local statics give the lock and the override one instance each, created on first
    // use.
    static std::mutex mutex;
    return mutex;
}

std::function<void(UpdateSettings&)>& Override() {
    static std::function<void(UpdateSettings&)> adjust;
    return adjust;
}

}  // namespace

UpdateSettings LoadUpdateSettings(const CatalogueContents& catalogue) {
    UpdateSettings settings;
    if (catalogue.software) {
        settings.software_base = catalogue.software->upgrade_url;
    }
    settings.installed_version = kVersion;
    const platform::IniFile file = platform::IniFile::Load(GetModuleFolder() + kUpdateSettingsFile);
    const std::string pinned = file.Value("update", "public_key");
    if (pinned.empty()) {
        // An empty setting falls back to the built-in key. A setting that does not parse leaves no
        // key at all, and FetchSigned then refuses with kNoKey.
        settings.public_key = ParsePublicKey(kBuiltInPublicKey);
    } else {
        settings.public_key = ParsePublicKey(pinned);
        if (!settings.public_key) {
            TraceLog(2, "%s: public_key is not a key; no update will verify", kUpdateSettingsFile);
        }
    }
    const std::string page = file.Value("update", "download_page");
    // Only an https address replaces the default download page; any other value is ignored.
    if (IsHttpsUrl(page)) {
        settings.download_page = page;
    }
    settings.download_folder = DefaultDownloadFolder(ApplicationName());
    // The override runs while the lock is held, so it cannot be swapped out in the middle of a
    // load.
    std::lock_guard<std::mutex> lock(OverrideMutex());
    if (Override()) {
        Override()(settings);
    }
    return settings;
}

void SetUpdateSettingsOverride(std::function<void(UpdateSettings&)> adjust) {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    // Passing an empty function removes the override for later loads.
    Override() = std::move(adjust);
}

}  // namespace whisker::update
