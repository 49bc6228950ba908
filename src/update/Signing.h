#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.h"

// Signed statements: what the update servers put beside every file they offer, and what
// a firmware image carries beside it (IMAGE.sig). A statement names one file, its size
// and SHA-256 and, for a firmware image, the product it was made for and its version; it
// ends with an Ed25519 signature over everything before that last line:
//
//   whisker-signature 1
//   file firmware-106.bin
//   size 4800
//   sha256 3f0a...(64 hexadecimal digits)
//   device-type 1001
//   vid 1209
//   pid 0007
//   version 106
//   signature <the 64 signature bytes in base64>
//
// Lines end in "\n"; each key appears once, unknown keys make the statement unreadable. A
// statement that does not parse, or whose signature does not verify with the pinned key,
// is no statement at all: nothing unsigned ever passes.
//
// Signatures and digests come from libsodium, which is opened the first time one is
// checked or made (platform::SodiumLibrary). Where it cannot be loaded every check fails
// with kNoLibrary, whose description names the library and the package to install, and no
// digest or signature is ever made up.
namespace whisker::update {

inline constexpr size_t kPublicKeyBytes = 32;
inline constexpr size_t kSecretKeyBytes = 64;
inline constexpr size_t kStatementCap = 4096;

using PublicKey = std::array<uint8_t, kPublicKeyBytes>;
using SecretKey = std::array<uint8_t, kSecretKeyBytes>;

// The key that signs the packages of the demo products' update server, used when the
// installation pins none of its own (update.ini). Not a secret.
extern const char kBuiltInPublicKey[];

// A public key written in base64 (44 characters); nothing for any other text.
std::optional<PublicKey> ParsePublicKey(std::string_view base64);
std::string EncodePublicKey(const PublicKey& key);

struct Statement {
    std::string file;    // the plain file name the statement is about
    uint64_t size = 0;   // its length in bytes
    std::string sha256;  // 64 lower-case hexadecimal digits
    // Firmware images: the product (device type and the USB ids of its cable connection)
    // and the version the image was made for. All four, or none.
    std::optional<int> device_type;
    std::optional<uint16_t> vid;
    std::optional<uint16_t> pid;
    std::optional<std::string> version;

    bool NamesProduct() const { return device_type.has_value(); }
};

enum class SignatureError {
    kNone,
    kMissing,       // no statement, or an empty one
    kMalformed,     // not a statement
    kBadSignature,  // the signature does not verify with the pinned key
    kWrongFile,     // it is about another file name
    kWrongSize,
    kWrongDigest,  // the file is not the one that was signed
    kWrongProduct,
    kWrongVersion,
    kNoLibrary,  // libsodium could not be loaded: nothing can be verified here
};

// English, for traces and the command line; kNoLibrary's names the library and its package.
std::string DescribeSignatureError(SignatureError error);

// Whether signatures can be checked and made here (libsodium loads). Opens it when it
// has not been opened yet.
bool SigningAvailable();

// The error of a failed check: kVerification with DescribeSignatureError's text, or
// kUnavailable for kNoLibrary.
Error SignatureFailure(SignatureError error);

// Reads a statement and verifies its signature with `key`; on any failure the error says
// why (SignatureFailure).
Result<Statement> ReadSignedStatement(std::string_view text, const PublicKey& key);

// Whether `statement` describes exactly these bytes under this file name (the kNoLibrary
// failure when their digest cannot be taken).
Status MatchSignedFile(const Statement& statement, std::string_view name, const void* data, size_t size);

// 64 lower-case hexadecimal digits; empty when libsodium could not be loaded.
std::string Sha256Hex(const void* data, size_t size);

// For signing tools and tests: the statement's text before its signature line, and the
// whole signed statement (empty when libsodium could not be loaded).
std::string StatementBody(const Statement& statement);
std::string SignStatement(const Statement& statement, const SecretKey& key);

}  // namespace whisker::update
