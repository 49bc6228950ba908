/*
 * Tests the update signing format: a statement of "key value" lines ending in a "signature" line
 * that holds a base64 Ed25519 signature, made and checked with libsodium. ReadSignedStatement
 * verifies the signature against a public key and then parses the body strictly into a Statement.
 * MatchSignedFile then compares a downloaded file's name, size and digest against that Statement.
 * Each refusal carries the text of one SignatureError and the kVerification code, so the tests
 * compare messages to tell which check failed.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "support/UpdatePackages.h"
#include "update/Signing.h"

namespace whisker::update {
namespace {

using test::DemoTestSigningKey;
using test::ForeignTestSigningKey;

PublicKey DemoKey() {
    // The built-in key must parse, so the optional is dereferenced without a check.
    return *ParsePublicKey(kBuiltInPublicKey);
}

// Signs any text as a statement body, also one the reader must refuse once verified.
std::string SignBody(const std::string& body, const SecretKey& key) {
    unsigned char signature[crypto_sign_BYTES];
    // A detached signature is crypto_sign_BYTES (64 bytes) long and covers exactly the body's
    // bytes.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                         key.data());
    // The encoded-length macro includes the closing NUL, so sizeof text fits what
    // sodium_bin2base64 writes.
    char text[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, signature, sizeof signature, sodium_base64_VARIANT_ORIGINAL);
    // The signature line follows the body, with a single "signature " prefix and a final "\n".
    return body + "signature " + text + "\n";
}

const std::string kImage(4800, '\x5A');

std::string ImageStatement(const SecretKey& key = DemoTestSigningKey()) {
    // Builds a statement for the image with the DemoM1Cable product and version "106", signed with
    // the demo key unless another key is given.
    return test::StatementFor("firmware-106.bin", kImage, key, test::DemoM1Cable(), "106");
}

TEST(SigningTest, TheBuiltInKeyIsTheDemoTestKeysPublicHalf) {
    const SecretKey secret = DemoTestSigningKey();
    PublicKey derived{};
    // The public half is recomputed from the secret key, so this fails if the built-in key and the
    // test key drift apart.
    crypto_sign_ed25519_sk_to_pk(derived.data(), secret.data());
    EXPECT_EQ(EncodePublicKey(derived), kBuiltInPublicKey);
    EXPECT_FALSE(ParsePublicKey(""));
    EXPECT_FALSE(ParsePublicKey("KoUBxalw/tRHKDuc9ng3jWWM62ERnG/572rcxZ0fme4"));     // cut short
    EXPECT_FALSE(ParsePublicKey("KoUBxalw/tRHKDuc9ng3jWWM62ERnG/572rcxZ0fme4=AA"));  // too long
    EXPECT_FALSE(ParsePublicKey("not a key at all, not a key at all, not a k"));
    // A single trailing newline is tolerated, as when the key is read from a file.
    EXPECT_TRUE(ParsePublicKey(std::string(kBuiltInPublicKey) + "\n"));
    // Only the one spelling of the key is a key.
    EXPECT_FALSE(ParsePublicKey("KoUBxalw/tRHKDuc9ng3jWWM62ERnG/572rcxZ0fme5="));  // unused bits set
    EXPECT_FALSE(ParsePublicKey("KoUBxalw/tRHKDuc9ng3jWWM62ERnG/572rcxZ0fme4A"));  // no padding
    EXPECT_FALSE(ParsePublicKey("KoUB=alw/tRHKDuc9ng3jWWM62ERnG/572rcxZ0fme4="));  // padding inside
    EXPECT_FALSE(ParsePublicKey("KoUBxalw_tRHKDuc9ng3jWWM62ERnG_572rcxZ0fme4="));  // URL-safe alphabet
    EXPECT_FALSE(ParsePublicKey("KoUBxalw/tRHKDuc9ng3jWWM62E nG/572rcxZ0fme4="));  // a space
}

TEST(SigningTest, AGoodStatementDescribesTheImageAndItsProduct) {
    // Verifies with the demo public key and only then parses.
    const Result<Statement> s = ReadSignedStatement(ImageStatement(), DemoKey());
    ASSERT_TRUE(s) << s.Message();
    EXPECT_EQ(s->file, "firmware-106.bin");
    EXPECT_EQ(s->size, kImage.size());
    EXPECT_EQ(s->device_type, 1001);
    EXPECT_EQ(s->vid, 0x1209);
    EXPECT_EQ(s->pid, 0x0007);
    EXPECT_EQ(s->version, "106");
    EXPECT_TRUE(MatchSignedFile(*s, "firmware-106.bin", kImage.data(), kImage.size()));
    // The signature line as libsodium writes base64 reads the same, and ours is written alike.
    const std::string bySodium = SignBody(StatementBody(*s), DemoTestSigningKey());
    EXPECT_EQ(bySodium, ImageStatement());
    EXPECT_TRUE(ReadSignedStatement(bySodium, DemoKey()));

    std::string flipped = kImage;
    // One flipped bit keeps the size and the name, so only the digest check can refuse it.
    flipped[1234] ^= 0x01;
    // Each refusal says which check failed.
    EXPECT_EQ(MatchSignedFile(*s, "firmware-106.bin", flipped.data(), flipped.size()).Message(),
              DescribeSignatureError(SignatureError::kWrongDigest));
    // One byte short: the size comparison is what refuses it.
    EXPECT_EQ(MatchSignedFile(*s, "firmware-106.bin", kImage.data(), kImage.size() - 1).Message(),
              DescribeSignatureError(SignatureError::kWrongSize));
    EXPECT_EQ(MatchSignedFile(*s, "firmware-107.bin", kImage.data(), kImage.size()).Message(),
              DescribeSignatureError(SignatureError::kWrongFile));
    EXPECT_EQ(MatchSignedFile(*s, "firmware-107.bin", kImage.data(), kImage.size()).Code(),
              ErrorCode::kVerification);
}

TEST(SigningTest, NothingUnsignedOrAlteredPasses) {
    const std::string good = ImageStatement();
    // Everything before the last "signature " line, that is, the signed body.
    const std::string body = good.substr(0, good.rfind("signature "));
    std::string edited = good;
    // Replaces the 11 characters of "version 106", so the signature no longer covers the text.
    edited.replace(edited.find("version 106"), 11, "version 107");
    std::string badBase64 = good;
    // One extra base64 character before the final newline makes the signature text too long for 64
    // bytes, so it is refused as malformed rather than as a bad signature.
    badBase64.insert(badBase64.size() - 1, "A");
    struct Case {
        const char* what;
        std::string text;
        SignatureError error;
    };
    // Only an empty text counts as missing; the cases signed with the demo key pass the signature
    // check, so the parser's own rules must refuse them.
    const Case cases[] = {
        {"empty", "", SignatureError::kMissing},
        {"no signature line", body, SignatureError::kMalformed},
        {"signed by a foreign key", ImageStatement(ForeignTestSigningKey()), SignatureError::kBadSignature},
        {"edited after signing", edited, SignatureError::kBadSignature},
        {"a signature too long", badBase64, SignatureError::kMalformed},
        {"an empty signature", body + "signature \n", SignatureError::kMalformed},
        {"text after the signature", good + "x\n", SignatureError::kMalformed},
        {"no final line end", good.substr(0, good.size() - 1), SignatureError::kMalformed},
        {"CRLF lines",
         SignBody("whisker-signature 1\r\nfile a\r\nsize 1\r\nsha256 " + std::string(64, 'a') + "\r\n",
                  DemoTestSigningKey()),
         SignatureError::kMalformed},
        // Signed with the right key, but not statements this reader understands.
        {"unknown key", SignBody(body + "comment hello\n", DemoTestSigningKey()), SignatureError::kMalformed},
        {"repeated key", SignBody(body + "version 107\n", DemoTestSigningKey()), SignatureError::kMalformed},
        {"another format",
         SignBody("whisker-signature 2\nfile a\nsize 1\nsha256 " + std::string(64, 'a') + "\n",
                  DemoTestSigningKey()),
         SignatureError::kMalformed},
        {"a path as file",
         SignBody("whisker-signature 1\nfile ../a\nsize 1\nsha256 " + std::string(64, 'a') + "\n",
                  DemoTestSigningKey()),
         SignatureError::kMalformed},
        {"upper-case digest",
         SignBody("whisker-signature 1\nfile a\nsize 1\nsha256 " + std::string(64, 'A') + "\n",
                  DemoTestSigningKey()),
         SignatureError::kMalformed},
        {"a product without ids",
         SignBody(
             "whisker-signature 1\nfile a\nsize 1\nsha256 " + std::string(64, 'a') + "\ndevice-type 1001\n",
             DemoTestSigningKey()),
         SignatureError::kMalformed},
        {"no digest", SignBody("whisker-signature 1\nfile a\nsize 1\n", DemoTestSigningKey()),
         SignatureError::kMalformed},
        {"a negative size",
         SignBody("whisker-signature 1\nfile a\nsize -1\nsha256 " + std::string(64, 'a') + "\n",
                  DemoTestSigningKey()),
         SignatureError::kMalformed},
        {"too long", SignBody(body + "version " + std::string(5000, '1') + "\n", DemoTestSigningKey()),
         SignatureError::kMalformed},
    };
    // Each case must fail with its own SignatureError message and the kVerification code.
    for (const Case& c : cases) {
        const Result<Statement> read = ReadSignedStatement(c.text, DemoKey());
        EXPECT_FALSE(read) << c.what;
        EXPECT_EQ(read.Message(), DescribeSignatureError(c.error)) << c.what;
        EXPECT_EQ(read.Code(), ErrorCode::kVerification) << c.what;
    }
}

}  // namespace
}  // namespace whisker::update
