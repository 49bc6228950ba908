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

// $XDG_CONFIG_HOME/<application name>/: the registry file.
std::string GetConfigFolder();

// The first of the user's folders (configuration, data, databases) that cannot be used,
// created where missing: "the configuration folder '<path>' cannot be read and written
// (check its permissions)"; then the preferences file, which may be missing but must be
// readable when it exists (platform::Registry::Problem). Empty when all can be used. A
// program stops on it rather than keep its settings somewhere else: without the stored
// product choice, it would open another product's settings database.
std::string UnusableUserFiles();

// Removes what killed runs left behind in the user's folders: the temporary files of the
// registry file's atomic writes (platform::RemoveStaleTemporaries).
void RemoveLeftoversOfKilledRuns();

}  // namespace whisker
