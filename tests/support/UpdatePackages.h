#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/DeviceJob.h"
#include "support/LocalHttpsServer.h"
#include "update/Signing.h"

// Update packages made by the tests: ZIP archives written byte by byte (so that a test
// can make every kind of bad entry), signed statements, and whole signed firmware and
// software packages served by a LocalHttpsServer.
namespace whisker::test {

// TEST-ONLY SIGNING KEYS. Their private halves are public in this repository and sign
// nothing but test fixtures. The first is the key of the demo products' update server
// (update::kBuiltInPublicKey); the second is a foreign key whose signatures every check
// must refuse.
update::SecretKey DemoTestSigningKey();
update::SecretKey ForeignTestSigningKey();

struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate = false;
    // Written into the headers instead of the data's real length (a lying archive).
    std::optional<uint64_t> declared_size;
    // Unix file mode of the entry (e.g. 0120777 for a symbolic link); unset: a plain entry.
    std::optional<uint32_t> unix_mode;
};

std::string MakeZip(const std::vector<ZipEntry>& entries);

// The signed statement of `data` named `name`, with a product and version for firmware.
std::string StatementFor(const std::string& name, const std::string& data, const update::SecretKey& key,
                         const std::optional<session::FirmwareTarget>& product = std::nullopt,
                         const std::string& version = "");

// The demo products' cable identities, as the catalogue gives them.
session::FirmwareTarget DemoM1Cable();

// A firmware package for `product` and `version`: the archive with the image and its
// statement, and the archive's statement.
struct FirmwarePackage {
    std::string archive;
    std::string archive_statement;
};
FirmwarePackage MakeFirmwarePackage(const std::string& version, const std::string& image,
                                    const session::FirmwareTarget& product, const update::SecretKey& key);

// Serves a firmware package under "<base path>/mouse/": the version text, the archive
// and its statement.
void ServeFirmware(LocalHttpsServer& server, const std::string& basePath, const std::string& version,
                   const FirmwarePackage& package);

// A software package: the archive holding the .deb of `version`, and its statement.
struct SoftwarePackage {
    std::string archive;
    std::string archive_statement;
    std::string package;  // the .deb's bytes
};
SoftwarePackage MakeSoftwarePackage(const std::string& version, const update::SecretKey& key);
void ServeSoftware(LocalHttpsServer& server, const std::string& basePath, const std::string& version,
                   const SoftwarePackage& package);

}  // namespace whisker::test
