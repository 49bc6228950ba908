// Feeds arbitrary bytes to the update flow's readers of server text: as a version reply
// (software and firmware), and as the body of a signed statement. Accepted versions must
// have the promised form and compare consistently; a statement body is signed here with
// a key made for the run, so that the reader's parsing is reached, and whatever it accepts
// must be a statement of the promised form. The same text signed by nobody never passes.

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/Signing.h"
#include "update/Versions.h"

namespace update = whisker::update;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

struct Keys {
    update::PublicKey pk{};
    update::SecretKey sk{};
    Keys() {
        Require(sodium_init() >= 0);
        crypto_sign_keypair(pk.data(), sk.data());
    }
};

bool IsSoftwareForm(const std::string& v) {
    if (v.empty() || v.size() > update::kSoftwareVersionMax || v.front() == '.' || v.back() == '.' ||
        v.find("..") != std::string::npos) {
        return false;
    }
    for (char c : v) {
        if (!((c >= '0' && c <= '9') || c == '.')) {
            return false;
        }
    }
    return true;
}

void CheckVersions(const std::string& a, const std::string& b) {
    const auto software = update::AcceptSoftwareVersion(a);
    if (software) {
        Require(IsSoftwareForm(*software));
        Require(update::CompareVersions(*software, *software) == 0);
        Require(update::CompareVersions(*software, *software + ".0") == 0);
        Require(update::CompareVersions(*software, *software + ".1") == 1);
        if (const auto other = update::AcceptSoftwareVersion(b)) {
            Require(update::CompareVersions(*software, *other) ==
                    -update::CompareVersions(*other, *software));
        }
    }
    const auto firmware = update::AcceptFirmwareVersion(a);
    if (firmware) {
        Require(!firmware->empty() && firmware->size() <= update::kFirmwareVersionMax);
        for (char c : *firmware) {
            Require((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        }
        Require(update::CompareFirmwareVersions(*firmware, *firmware) == 0);
        Require(update::CompareFirmwareVersions(*firmware, "0" + *firmware) == 0);
        const std::string shown = update::FirmwareVersionText(*firmware);
        Require(shown.size() >= 5 && shown[0] == 'V' && shown[shown.size() - 3] == '.');
        if (const auto other = update::AcceptFirmwareVersion(b)) {
            Require(update::CompareFirmwareVersions(*firmware, *other) ==
                    -update::CompareFirmwareVersions(*other, *firmware));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Keys keys;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t half = bytes.size() / 2;
    CheckVersions(bytes, bytes.substr(half));
    CheckVersions(bytes.substr(0, half), bytes.substr(half));

    // The bytes as a statement's body, signed with the run's key.
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, data, size, keys.sk.data());
    char base64[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, signature, sizeof signature, sodium_base64_VARIANT_ORIGINAL);
    const std::string text = bytes + "signature " + base64 + "\n";
    const auto statement = update::ReadSignedStatement(text, keys.pk);
    Require(static_cast<bool>(statement) == statement.Message().empty());
    if (statement) {
        Require(!statement->file.empty() && statement->file.find('/') == std::string::npos);
        Require(statement->sha256.size() == 64);
        const bool product = statement->device_type.has_value();
        Require(statement->vid.has_value() == product && statement->pid.has_value() == product &&
                statement->version.has_value() == product);
        // Written out again and signed, it reads back the same.
        const auto again = update::ReadSignedStatement(update::SignStatement(*statement, keys.sk), keys.pk);
        Require(again && again->file == statement->file && again->size == statement->size &&
                again->sha256 == statement->sha256 && again->device_type == statement->device_type &&
                again->vid == statement->vid && again->pid == statement->pid &&
                again->version == statement->version);
    }
    // Nothing the run's key did not sign passes, signed or unsigned by another.
    update::PublicKey other = keys.pk;
    other[0] ^= 0x01;
    Require(!update::ReadSignedStatement(text, other));
    Require(!update::ReadSignedStatement(bytes, keys.pk));
    return 0;
}
