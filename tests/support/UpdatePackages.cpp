/*
 * Builds update fixtures for the tests: repeatable signing keys derived from fixed phrases, ZIP
 * archives assembled field by field, signed statements, and whole firmware and software packages
 * registered on a LocalHttpsServer. MakeZip writes each entry's local header and data straight
 * into the output while collecting its central directory record separately, then appends the
 * directory and its end record. The package builders sign both the inner files and the outer
 * archive through StatementFor. The Serve functions expose the version text, the archive and the
 * archive's statement under the names the update code gives them.
 */
#include "support/UpdatePackages.h"

#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "update/UpdateFlow.h"

namespace whisker::test {

namespace {

update::SecretKey KeyFromPhrase(const char* phrase) {
    // libsodium must be initialised before any other call; a negative result means it cannot be
    // used.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium did not start");
    }
    unsigned char seed[crypto_sign_SEEDBYTES];
    // Hashing the phrase fills the seed, so the same phrase always yields the same key pair and
    // fixtures sign identically on every run; only the secret half is returned.
    crypto_hash_sha256(seed, reinterpret_cast<const unsigned char*>(phrase),
                       std::char_traits<char>::length(phrase));
    update::PublicKey pk{};
    update::SecretKey sk{};
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed);
    return sk;
}

// Writes the low 16 bits, low byte first; any higher bits are dropped.
void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// Writes four bytes, low half first; for example, 0x04034b50 becomes 50 4B 03 04.
void Put32(std::string& out, uint64_t v) {
    Put16(out, static_cast<uint32_t>(v & 0xFFFF));
    Put16(out, static_cast<uint32_t>((v >> 16) & 0xFFFF));
}

std::string Deflate(const std::string& data) {
    z_stream z{};
    // Negative window bits give raw deflate with no zlib header or trailer, which is the form ZIP
    // method 8 stores.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so that one Z_FINISH call can finish the stream; the string is
    // then cut to total_out.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

update::SecretKey DemoTestSigningKey() {
    return KeyFromPhrase("whisker demo update key - test only");
}

update::SecretKey ForeignTestSigningKey() {
    return KeyFromPhrase("whisker foreign key - test only");
}

std::string MakeZip(const std::vector<ZipEntry>& entries) {
    std::string out;
    std::string directory;
    for (const ZipEntry& e : entries) {
        const std::string stored = e.deflate ? Deflate(e.data) : e.data;
        // The CRC always covers the uncompressed data, even when the declared size lies.
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        const uint64_t size = e.declared_size.value_or(e.data.size());
        // With a declared size, a stored entry lies in both size fields, while a deflated entry
        // keeps its true compressed size and lies only about the uncompressed one. Example: 10
        // stored bytes declared as 1000 write 1000 twice, yet only 10 bytes follow.
        const uint64_t compressed = e.declared_size && !e.deflate ? size : stored.size();
        const uint32_t method = e.deflate ? 8 : 0;
        const uint64_t offset = out.size();
        // Local file header: version needed 20, no flags, the method, then fixed time and date
        // values, so equal input always gives equal bytes.
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, method);
        Put16(out, 0);
        Put16(out, 0x21);
        Put32(out, crc);
        Put32(out, compressed);
        Put32(out, size);
        Put16(out, static_cast<uint32_t>(e.name.size()));
        Put16(out, 0);
        out += e.name;
        out += stored;

        Put32(directory, 0x02014b50);
        // A host byte of 3 marks the entry as made on Unix, which tells readers to take the high
        // 16 bits of the external attributes as its file mode.
        Put16(directory, e.unix_mode ? (3u << 8) | 20u : 20u);
        Put16(directory, 20);
        Put16(directory, 0);
        Put16(directory, method);
        Put16(directory, 0);
        Put16(directory, 0x21);
        Put32(directory, crc);
        Put32(directory, compressed);
        Put32(directory, size);
        Put16(directory, static_cast<uint32_t>(e.name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        // The mode goes into the upper half of the external attributes; the lower half stays 0.
        Put32(directory, e.unix_mode ? static_cast<uint64_t>(*e.unix_mode) << 16 : 0);
        // This is the offset of the entry's local header, recorded before that header was written.
        Put32(directory, offset);
        directory += e.name;
    }
    const uint64_t directoryAt = out.size();
    out += directory;
    // End of central directory record: disk numbers 0, the entry count twice, the directory's size
    // and offset, and an empty comment.
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, directory.size());
    Put32(out, directoryAt);
    Put16(out, 0);
    return out;
}

std::string StatementFor(const std::string& name, const std::string& data, const update::SecretKey& key,
                         const std::optional<session::FirmwareTarget>& product, const std::string& version) {
    update::Statement s;
    s.file = name;
    s.size = data.size();
    s.sha256 = update::Sha256Hex(data.data(), data.size());
    // Product fields and version are filled only for firmware images; archive statements keep the
    // Statement defaults for them.
    if (product) {
        s.device_type = product->device_type;
        s.vid = product->vid;
        s.pid = product->pid;
        s.version = version;
    }
    return update::SignStatement(s, key);
}

session::FirmwareTarget DemoM1Cable() {
    return session::FirmwareTarget{1001, 0x1209, 0x0007, 0};
}

FirmwarePackage MakeFirmwarePackage(const std::string& version, const std::string& image,
                                    const session::FirmwareTarget& product, const update::SecretKey& key) {
    const std::string name = update::FirmwareImageName(version);
    FirmwarePackage p;
    // The image is deflated, and its own statement, bound to product and version, is stored beside
    // it as "<name>.sig".
    p.archive = MakeZip({{name, image, true, {}, {}},
                         {name + ".sig", StatementFor(name, image, key, product, version), false, {}, {}}});
    // A second statement signs the whole archive under its archive name and names no product.
    p.archive_statement = StatementFor(update::FirmwareArchiveName(version), p.archive, key);
    return p;
}

void ServeFirmware(LocalHttpsServer& server, const std::string& basePath, const std::string& version,
                   const FirmwarePackage& package) {
    // Firmware files sit under "/mouse/" below the base path; every reply is a plain 200 with
    // Content-Length.
    server.Serve(basePath + "/mouse/version", HttpReply::Text(version));
    const std::string archive = basePath + "/mouse/" + update::FirmwareArchiveName(version);
    server.Serve(archive, HttpReply::Text(package.archive));
    server.Serve(archive + ".sig", HttpReply::Text(package.archive_statement));
}

SoftwarePackage MakeSoftwarePackage(const std::string& version, const update::SecretKey& key) {
    SoftwarePackage p;
    // An ar header start, 2000 filler bytes and then the version, so different versions give
    // different bytes and different digests.
    p.package = "!<arch>\ndebian-binary   " + std::string(2000, 'W') + version;
    p.archive = MakeZip({{update::SoftwarePackageName(version), p.package, true, {}, {}},
                         {"README.txt", "Install with: sudo apt install ./package.deb\n", false, {}, {}}});
    p.archive_statement = StatementFor(update::SoftwareArchiveName(version), p.archive, key);
    return p;
}

void ServeSoftware(LocalHttpsServer& server, const std::string& basePath, const std::string& version,
                   const SoftwarePackage& package) {
    // Unlike firmware, software files sit directly under the base path.
    server.Serve(basePath + "/version", HttpReply::Text(version));
    const std::string archive = basePath + "/" + update::SoftwareArchiveName(version);
    server.Serve(archive, HttpReply::Text(package.archive));
    server.Serve(archive + ".sig", HttpReply::Text(package.archive_statement));
}

}  // namespace whisker::test
