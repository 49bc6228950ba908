#include "app/AppFolders.h"

#include "app/AppIdentity.h"
#include "platform/Folders.h"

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
    return platform::CreateFolderTree(GetDatabaseFolder());
}

}  // namespace whisker
