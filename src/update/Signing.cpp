#include "update/Signing.h"

#include <sodium.h>

#include <charconv>
#include <cstdio>
#include <vector>

namespace whisker::update {

// The demo products' signing key. Its private half exists only as a test key in the
// test suites (tests/support/TestSigningKeys.h); an installation that ships real
// firmware pins its own key in update.ini.
const char kBuiltInPublicKey[] = "KoUBxalw/tRHKDuc9ng3jWWM62ERnG/572rcxZ0fme4=";

namespace {

constexpr std::string_view kHeader = "whisker-signature 1\n";
constexpr std::string_view kSignatureKey = "signature ";
constexpr size_t kSha256Hex = 64;
constexpr size_t kMaxVersion = 32;
constexpr size_t kMaxFileName = 255;

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<uint8_t>> FromBase64(std::string_view text, size_t expected) {
    if (!SodiumReady() || text.empty()) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(expected + 1);
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != expected) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

std::string ToBase64(const uint8_t* data, size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

bool IsLowerHex(std::string_view text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > kMaxFileName || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) {
            return false;
        }
    }
    return true;
}

template <typename T>
bool ParseNumber(std::string_view text, int base, T& value) {
    if (text.empty() || text.size() > 20 || text.front() == '+' || text.front() == '-') {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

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
        if (end == std::string_view::npos) {
            return false;
        }
        const std::string_view line = body.substr(0, end);
        body.remove_prefix(end + 1);
        const size_t space = line.find(' ');
        if (space == std::string_view::npos || space == 0 || space + 1 == line.size()) {
            return false;
        }
        const std::string_view key = line.substr(0, space);
        const std::string_view value = line.substr(space + 1);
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
            if (!ParseNumber(value, 10, type) || type <= 0) {
                return false;
            }
            s.device_type = type;
        } else if ((key == "vid" && !s.vid) || (key == "pid" && !s.pid)) {
            uint16_t id = 0;
            if (value.size() != 4 || !ParseNumber(value, 16, id)) {
                return false;
            }
            (key == "vid" ? s.vid : s.pid) = id;
        } else if (key == "version" && !s.version) {
            if (value.size() > kMaxVersion) {
                return false;
            }
            s.version = std::string(value);
        } else {
            return false;  // unknown or repeated
        }
    }
    const int productFields =
        s.device_type.has_value() + s.vid.has_value() + s.pid.has_value() + s.version.has_value();
    return file && size && digest && (productFields == 0 || productFields == 4);
}

}  // namespace

const char* DescribeSignatureError(SignatureError error) {
    switch (error) {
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
    return SodiumReady() ? ToBase64(key.data(), key.size()) : std::string();
}

std::optional<Statement> ReadSignedStatement(std::string_view text, const PublicKey& key,
                                             SignatureError& error) {
    error = SignatureError::kNone;
    if (text.empty()) {
        error = SignatureError::kMissing;
        return std::nullopt;
    }
    error = SignatureError::kMalformed;
    if (text.size() < 2 || text.size() > kStatementCap || !SodiumReady() || text.back() != '\n') {
        return std::nullopt;
    }
    // The signature line is the last one.
    const size_t lastStart = text.rfind('\n', text.size() - 2);
    const size_t signatureAt = lastStart == std::string_view::npos ? 0 : lastStart + 1;
    const std::string_view body = text.substr(0, signatureAt);
    const std::string_view last = text.substr(signatureAt, text.size() - 1 - signatureAt);
    if (last.substr(0, kSignatureKey.size()) != kSignatureKey) {
        return std::nullopt;
    }
    const std::optional<std::vector<uint8_t>> signature =
        FromBase64(last.substr(kSignatureKey.size()), crypto_sign_BYTES);
    if (!signature) {
        return std::nullopt;
    }
    if (crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(body.data()),
                                    body.size(), key.data()) != 0) {
        error = SignatureError::kBadSignature;
        return std::nullopt;
    }
    // Signed, so written by the key's holder; it must still be a statement we understand.
    Statement statement;
    if (!ParseBody(body, statement)) {
        return std::nullopt;
    }
    error = SignatureError::kNone;
    return statement;
}

SignatureError MatchSignedFile(const Statement& statement, std::string_view name, const void* data,
                               size_t size) {
    if (statement.file != name) {
        return SignatureError::kWrongFile;
    }
    if (statement.size != size) {
        return SignatureError::kWrongSize;
    }
    if (Sha256Hex(data, size) != statement.sha256) {
        return SignatureError::kWrongDigest;
    }
    return SignatureError::kNone;
}

std::string Sha256Hex(const void* data, size_t size) {
    if (!SodiumReady()) {
        return {};
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, static_cast<const unsigned char*>(data), size);
    std::string hex;
    char two[3];
    for (unsigned char b : digest) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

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

std::string SignStatement(const Statement& statement, const SecretKey& key) {
    if (!SodiumReady()) {
        return {};
    }
    const std::string body = StatementBody(statement);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                         key.data());
    return body + std::string(kSignatureKey) + ToBase64(signature, sizeof signature) + "\n";
}

}  // namespace whisker::update
