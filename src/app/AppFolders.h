#pragma once

#include <string>

// The folders every part of Whisker finds its files in. Each ends in '/'.
namespace whisker {

// Read-only installation files: config.xml, device/, language/, skins/.
std::string GetModuleFolder();
// GetModuleFolder() + "skins/" + the theme name + "/".
std::string GetSkinFolder();
// Per-user writable data: $XDG_DATA_HOME/<application name> Files/.
std::string GetDataFolder();
// GetDataFolder() + "db/": the settings databases.
std::string GetDatabaseFolder();
// GetDataFolder() + "temp/": files fetched by the update flow.
std::string GetDownloadFolder();

// Creates the data folder and its db folder (with any missing parents). Failures are
// not reported here: opening a database reports them later.
bool CreateDataFolders();

}  // namespace whisker
