/*
 * Builds the per-user and installation folder paths, each ending in '/', from the module folder,
 * the XDG data and config homes, the application name and the theme name. Names pass through
 * platform::SafeFileName before they become part of a path. UnusableUserFiles checks the
 * configuration, data and database folders in that order, creating missing ones, then asks the
 * registry for a problem with its file.
 */
#include "app/AppFolders.h"

#include <cerrno>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "app/AppIdentity.h"
#include "platform/Folders.h"
#include "platform/Registry.h"

namespace whisker {

std::string GetModuleFolder() {
    return platform::ModuleFolder();
}

std::string GetSkinFolder() {
    return GetModuleFolder() + "skins/" + platform::SafeFileName(ThemeName()) + "/";
}

std::string GetDataFolder() {
    return platform::UserDataHome() + platform::SafeFileName(ApplicationName() + " Files") + "/";
}

std::string GetDatabaseFolder() {
    return GetDataFolder() + "db/";
}

std::string GetDownloadFolder() {
    return GetDataFolder() + "temp/";
}

bool CreateDataFolders() {
    // Creating the db folder tree also creates the data folder above it.
    return platform::CreateFolderTree(GetDatabaseFolder());
}

std::string GetConfigFolder() {
    return platform::UserConfigHome() + platform::SafeFileName(ApplicationName()) + "/";
}

namespace {

// A folder is usable when it is one (created if missing) and this user may list, read and
// write it.
bool UsableFolder(const std::string& folder) {
    struct stat info {};
    // Only a missing path (ENOENT) is created; any other stat error, or a path that exists but is
    // not a directory, makes the folder unusable.
    if (stat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT || !platform::CreateFolderTree(folder)) {
            return false;
        }
    } else if (!S_ISDIR(info.st_mode)) {
        return false;
    }
    // Execute permission is needed as well, to enter and list the folder.
    return access(folder.c_str(), R_OK | W_OK | X_OK) == 0;
}

}  // namespace

std::string UnusableUserFiles() {
    const std::pair<const char*, std::string> folders[] = {
        {"configuration folder", GetConfigFolder()},
        {"data folder", GetDataFolder()},
        {"settings database folder", GetDatabaseFolder()},
    };
    // Stops at the first unusable folder: when the configuration folder fails, the data folder is
    // neither checked nor created.
    for (const auto& [what, folder] : folders) {
        if (!UsableFolder(folder)) {
            return std::string("the ") + what + " '" + folder +
                   "' cannot be read and written (check that it is a folder and its permissions)";
        }
    }
    // Reached only when all three folders pass; the registry's text is the whole answer.
    return platform::Registry::ForApplication(ApplicationName()).Problem();
}

void RemoveLeftoversOfKilledRuns() {
    platform::RemoveStaleTemporaries(platform::Registry::ForApplication(ApplicationName()).FilePath());
}

}  // namespace whisker
