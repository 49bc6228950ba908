#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "descriptions/ProductCatalogue.h"
#include "update/HttpClient.h"
#include "update/Signing.h"

// Where updates come from and what they are checked against, for one installation.
namespace whisker::update {

inline constexpr uint64_t kArchiveCap = 64ull * 1024 * 1024;

struct UpdateSettings {
    HttpOptions http;
    // The software server's base address (the catalogue's upgrade address); "version"
    // and the package names are appended. Empty: no software updates.
    std::string software_base;
    // The running program's version.
    std::string installed_version;
    // When set, used instead of every product's own firmware address (a local mirror, or
    // a test server).
    std::string firmware_base_override;
    // The key every signature must verify with; unset when the installation pins a key
    // that does not read as one, so that nothing verifies.
    std::optional<PublicKey> public_key;
    std::string download_folder;  // ends in '/'
    // A page the user is sent to after a software download, when configured.
    std::string download_page;
    uint64_t archive_cap = kArchiveCap;
    // Whether every read of a mouse checks its firmware on the server. The simulated mice's
    // firmware is on no server: with them only the checks the user asks for run.
    bool check_after_read = true;
};

// The installation's file that may pin another key and name the download page:
//   [update]
//   public_key=<base64 of the 32-byte Ed25519 public key>
//   download_page=https://...
inline constexpr const char* kUpdateSettingsFile = "update.ini";

// This installation's settings: the catalogue's upgrade address, the program's version,
// the key and download page of update.ini in the module folder (the built-in key when it
// names none), the download folder under $XDG_CACHE_HOME for the application's name.
UpdateSettings LoadUpdateSettings(const CatalogueContents& catalogue);

// Tests only: `adjust` changes every UpdateSettings that LoadUpdateSettings gives from now
// on (a local server's address and certificate, a shorter timeout). Empty to stop.
void SetUpdateSettingsOverride(std::function<void(UpdateSettings&)> adjust);

}  // namespace whisker::update
