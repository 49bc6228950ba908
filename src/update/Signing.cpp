/*
 * Reads and writes signed statements: a body of "key value" lines under a fixed header, then a
 * last line holding a detached libsodium signature of that body in base64. ReadSignedStatement
 * verifies the signature over the exact body bytes with a public key before ParseBody reads any
 * field. MatchSignedFile then compares a file's name, size and SHA-256 with what was signed.
 * SignStatement builds the same layout through StatementBody, so what it writes reads back through
 * ReadSignedStatement. libsodium is opened on first use through Sodium(), while the base64 codec
 * works without it.
 */
#include "update/Signing.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/SodiumLibrary.h"
#include "platform/Utf8.h"

namespace whisker::update {

// The demo products' signing key. Its private half exists only as a test key in the
// test suites (tests/support/TestSigningKeys.h); an installation that ships real
// firmware pins its own key in update.ini.
const char kBuiltInPublicKey[] = "KoUBxalw/tRHKDuc9ng3jWWM62ERnG/572rcxZ0fme4=";

namespace {

// The header includes its newline, so the body's first line must be exactly this text.
constexpr std::string_view kHeader = "whisker-signature 1\n";
constexpr std::string_view kSignatureKey = "signature ";
// A SHA-256 digest is 32 bytes, written as 64 hex characters.
constexpr size_t kSha256Hex = 64;
constexpr size_t kMaxVersion = 32;
constexpr size_t kMaxFileName = 255;

// libsodium is opened on first use; nullptr when it cannot be (SigningLibraryProblem says why).
const platform::SodiumLibrary* Sodium() {
    const Result<const platform::SodiumLibrary*> sodium = platform::SodiumLibrary::Load();
    return sodium ? *sodium : nullptr;
}

std::string SigningLibraryProblem() {
    return platform::SodiumLibrary::Load().Message();
}

// Keys and signatures are written in base64 with the standard alphabet and '=' padding.
// The codec is our own so that reading the pinned key, which the window does when it
// starts, does not open libsodium.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four characters; a final group of two or one bytes gets one or two '='.
// Example: 32 bytes are 10 full groups plus 2 bytes, giving 44 characters ending in one '='.
std::string ToBase64(const uint8_t* data, size_t size) {
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const size_t n = std::min<size_t>(3, size - i);
        uint32_t group = static_cast<uint32_t>(data[i]) << 16;
        if (n > 1) {
            group |= static_cast<uint32_t>(data[i + 1]) << 8;
        }
        if (n > 2) {
            group |= data[i + 2];
        }
        text += kBase64Alphabet[(group >> 18) & 0x3F];
        text += kBase64Alphabet[(group >> 12) & 0x3F];
        text += n > 1 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
        text += n > 2 ? kBase64Alphabet[group & 0x3F] : '=';
    }
    return text;
}

// The character's index in kBase64Alphabet, or -1 for anything else, '=' included.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Exactly `expected` bytes, written the one way ToBase64 writes them: padding where it
// belongs and nowhere else, unused bits zero, no spaces or line breaks. Nothing for any
// other text.
std::optional<std::vector<uint8_t>> FromBase64(std::string_view text, size_t expected) {
    // The length follows from expected: 32 bytes need exactly 44 characters, and any other length
    // is refused before decoding.
    if (expected == 0 || text.size() != (expected + 2) / 3 * 4) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t group = 0;
        for (size_t j = 0; j < 4; ++j) {
            const int value = Base64Value(text[i + j]);
            if (value < 0 && text[i + j] != '=') {
                return std::nullopt;
            }
            // '=' reads as zero bits here; the comparison below refuses it where it does
            // not belong.
            group = (group << 6) | static_cast<uint32_t>(value < 0 ? 0 : value);
        }
        // Each four characters yield three bytes; the zero bits that padding contributes are
        // dropped by the resize below.
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        bytes.push_back(static_cast<uint8_t>(group >> 8));
        bytes.push_back(static_cast<uint8_t>(group));
    }
    bytes.resize(expected);
    // Re-encoding and comparing refuses every other form at once: '=' inside the text, a character
    // after padding, or nonzero bits in the unused part of the last character.
    if (ToBase64(bytes.data(), bytes.size()) != text) {
        return std::nullopt;
    }
    return bytes;
}

// Empty text passes; callers check the length themselves.
bool IsLowerHex(std::string_view text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// One path component of 1 to kMaxFileName bytes, with no slash, no backslash and no byte that
// platform::IsControlByte marks.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > kMaxFileName || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || platform::IsControlByte(u)) {
            return false;
        }
    }
    return true;
}

// The whole text must be digits of `base`: a sign is refused even for signed T, and from_chars
// reports a value too large for T as an error, so "70000" fails for uint16_t.
template <typename T>
bool ParseNumber(std::string_view text, int base, T& value) {
    if (text.empty() || text.size() > 20 || text.front() == '+' || text.front() == '-') {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

// Four lower-case hex digits with leading zeros, e.g. 0x1a2 gives "01a2", the four-digit form
// ParseBody requires for vid and pid.
std::string Hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// Reads the body's "key value" lines into `statement`; false for anything unexpected.
bool ParseBody(std::string_view body, Statement& s) {
    if (body.substr(0, kHeader.size()) != kHeader) {
        return false;
    }
    body.remove_prefix(kHeader.size());
    bool file = false, size = false, digest = false;
    while (!body.empty()) {
        const size_t end = body.find('\n');
        // Every line, the last field included, must end in '\n'; text after the last newline is
        // refused.
        if (end == std::string_view::npos) {
            return false;
        }
        const std::string_view line = body.substr(0, end);
        body.remove_prefix(end + 1);
        const size_t space = line.find(' ');
        // The key and a nonempty value are split at the first space, so the value itself may
        // contain spaces.
        if (space == std::string_view::npos || space == 0 || space + 1 == line.size()) {
            return false;
        }
        const std::string_view key = line.substr(0, space);
        const std::string_view value = line.substr(space + 1);
        // Each key is accepted once: once its flag or optional is set, a second line with that key
        // falls to the final else and fails.
        if (key == "file" && !file) {
            file = IsPlainFileName(value);
            s.file = std::string(value);
            if (!file) {
                return false;
            }
        } else if (key == "size" && !size) {
            if (!ParseNumber(value, 10, s.size)) {
                return false;
            }
            size = true;
        } else if (key == "sha256" && !digest) {
            if (value.size() != kSha256Hex || !IsLowerHex(value)) {
                return false;
            }
            s.sha256 = std::string(value);
            digest = true;
        } else if (key == "device-type" && !s.device_type) {
            int type = 0;
            // Zero and negative device types are refused.
            if (!ParseNumber(value, 10, type) || type <= 0) {
                return false;
            }
            s.device_type = type;
        } else if ((key == "vid" && !s.vid) || (key == "pid" && !s.pid)) {
            uint16_t id = 0;
            // Exactly four hex digits, such as "04d8".
            if (value.size() != 4 || !ParseNumber(value, 16, id)) {
                return false;
            }
            (key == "vid" ? s.vid : s.pid) = id;
        } else if (key == "version" && !s.version) {
            // Any bytes up to kMaxVersion; an empty version cannot reach here because the value is
            // never empty.
            if (value.size() > kMaxVersion) {
                return false;
            }
            s.version = std::string(value);
        } else {
            return false;  // unknown or repeated
        }
    }
    // The four product fields come all together or not at all; three of them is refused like an
    // unknown key.
    const int productFields =
        s.device_type.has_value() + s.vid.has_value() + s.pid.has_value() + s.version.has_value();
    return file && size && digest && (productFields == 0 || productFields == 4);
}

}  // namespace

bool SigningAvailable() {
    return Sodium() != nullptr;
}

std::string DescribeSignatureError(SignatureError error) {
    switch (error) {
        case SignatureError::kNoLibrary:
            return "signatures cannot be checked: " + SigningLibraryProblem();
        case SignatureError::kNone:
            return "signature valid";
        case SignatureError::kMissing:
            return "no signature";
        case SignatureError::kMalformed:
            return "the signature file is not readable";
        case SignatureError::kBadSignature:
            return "the signature does not match the pinned key";
        case SignatureError::kWrongFile:
            return "the signature is for another file";
        case SignatureError::kWrongSize:
        case SignatureError::kWrongDigest:
            return "the file is not the one that was signed";
        case SignatureError::kWrongProduct:
            return "the image was made for another product";
        case SignatureError::kWrongVersion:
            return "the image was signed for another version";
    }
    return "signature not valid";
}

std::optional<PublicKey> ParsePublicKey(std::string_view base64) {
    // Trailing newlines, carriage returns and spaces are dropped so a key taken from a file line
    // still parses; leading or inner spaces are not dropped.
    while (!base64.empty() && (base64.back() == '\n' || base64.back() == '\r' || base64.back() == ' ')) {
        base64.remove_suffix(1);
    }
    const std::optional<std::vector<uint8_t>> bytes = FromBase64(base64, kPublicKeyBytes);
    if (!bytes) {
        return std::nullopt;
    }
    PublicKey key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

std::string EncodePublicKey(const PublicKey& key) {
    return ToBase64(key.data(), key.size());
}

// A missing library becomes kUnavailable and every other failure kVerification, so callers can
// tell "could not check" from "checked and refused".
Error SignatureFailure(SignatureError error) {
    return Error(error == SignatureError::kNoLibrary ? ErrorCode::kUnavailable : ErrorCode::kVerification,
                 DescribeSignatureError(error));
}

Result<Statement> ReadSignedStatement(std::string_view text, const PublicKey& key) {
    const platform::SodiumLibrary* sodium = Sodium();
    if (sodium == nullptr) {
        return SignatureFailure(SignatureError::kNoLibrary);
    }
    // Empty text is reported as kMissing, apart from malformed text.
    if (text.empty()) {
        return SignatureFailure(SignatureError::kMissing);
    }
    const Error malformed = SignatureFailure(SignatureError::kMalformed);
    // The text must fit kStatementCap and end in '\n'; two bytes is the least that holds a
    // one-character line and its newline.
    if (text.size() < 2 || text.size() > kStatementCap || text.back() != '\n') {
        return malformed;
    }
    // The signature line is the last one.
    const size_t lastStart = text.rfind('\n', text.size() - 2);
    const size_t signatureAt = lastStart == std::string_view::npos ? 0 : lastStart + 1;
    const std::string_view body = text.substr(0, signatureAt);
    const std::string_view last = text.substr(signatureAt, text.size() - 1 - signatureAt);
    if (last.substr(0, kSignatureKey.size()) != kSignatureKey) {
        return malformed;
    }
    const std::optional<std::vector<uint8_t>> signature =
        FromBase64(last.substr(kSignatureKey.size()), crypto_sign_BYTES);
    if (!signature) {
        return malformed;
    }
    // The signature covers the body bytes exactly, header and newlines included, so any changed
    // byte fails here before parsing.
    if (sodium->sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(body.data()),
                                     body.size(), key.data()) != 0) {
        return SignatureFailure(SignatureError::kBadSignature);
    }
    // Signed, so written by the key's holder; it must still be a statement we understand.
    Statement statement;
    if (!ParseBody(body, statement)) {
        return malformed;
    }
    return statement;
}

// The cheap checks come first: name, then size, and only then the hash of all the bytes.
Status MatchSignedFile(const Statement& statement, std::string_view name, const void* data, size_t size) {
    if (statement.file != name) {
        return SignatureFailure(SignatureError::kWrongFile);
    }
    if (statement.size != size) {
        return SignatureFailure(SignatureError::kWrongSize);
    }
    const std::string digest = Sha256Hex(data, size);
    // An empty digest means libsodium could not be opened, not a mismatch.
    if (digest.empty()) {
        return SignatureFailure(SignatureError::kNoLibrary);
    }
    if (digest != statement.sha256) {
        return SignatureFailure(SignatureError::kWrongDigest);
    }
    return {};
}

// 64 lower-case hex characters, the form ParseBody requires for sha256; empty when libsodium
// cannot be opened.
std::string Sha256Hex(const void* data, size_t size) {
    const platform::SodiumLibrary* sodium = Sodium();
    if (sodium == nullptr) {
        return {};
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    sodium->hash_sha256(digest, static_cast<const unsigned char*>(data), size);
    std::string hex;
    char two[3];
    for (unsigned char b : digest) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

// Fields are written in a fixed order while the reader accepts any order; the signature covers
// these exact bytes. Product fields are written only when set, so a statement with only some of
// them gives a body that ParseBody refuses.
std::string StatementBody(const Statement& s) {
    std::string body(kHeader);
    body += "file " + s.file + "\n";
    body += "size " + std::to_string(s.size) + "\n";
    body += "sha256 " + s.sha256 + "\n";
    if (s.device_type) {
        body += "device-type " + std::to_string(*s.device_type) + "\n";
    }
    if (s.vid) {
        body += "vid " + Hex4(*s.vid) + "\n";
    }
    if (s.pid) {
        body += "pid " + Hex4(*s.pid) + "\n";
    }
    if (s.version) {
        body += "version " + *s.version + "\n";
    }
    return body;
}

// Empty when libsodium is unavailable. The signature line follows the body it signs, the layout
// ReadSignedStatement splits at its last newline.
std::string SignStatement(const Statement& statement, const SecretKey& key) {
    const platform::SodiumLibrary* sodium = Sodium();
    if (sodium == nullptr) {
        return {};
    }
    const std::string body = StatementBody(statement);
    unsigned char signature[crypto_sign_BYTES];
    sodium->sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(body.data()),
                          body.size(), key.data());
    return body + std::string(kSignatureKey) + ToBase64(signature, sizeof signature) + "\n";
}

}  // namespace whisker::update
