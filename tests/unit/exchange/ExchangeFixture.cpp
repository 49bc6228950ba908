/*
 * Supplies the shared fixture for exchange-file tests and the free helpers they use. SetUp opens
 * the store for product 1001 and creates its profiles before any test body runs. Snapshot dumps
 * stored rows so a test can compare the store before and after an import. ExpectExchangeLayout
 * checks an exported file's bytes, and the remaining functions run xmllint or re-encode text as
 * UTF-16 LE.
 */
#include "ExchangeFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "StoreFixture.h"
#include "storage/ProductSelection.h"

namespace whisker::test {

void ExchangeFixture::SetUp() {
    SelectType(1001);
    ASSERT_TRUE(SelectProduct(store_, mouse_).databaseOpened);
    // The button tests rely on exactly six keys; any other count stops the test here.
    ASSERT_EQ(mouse_.keys.size(), 6u);
    context_.EnsureProfiles();
}

std::vector<std::string> ExchangeFixture::Snapshot() {
    RawDatabase raw(store_.Path());
    std::vector<std::string> all;
    for (const char* table : {"t_profile_data", "t_configdata", "t_key_macro_data", "t_light_data",
                              "t_macro_data", "t_macrorecord"}) {
        for (const std::string& row : raw.Rows(std::string("SELECT * FROM ") + table)) {
            // Prefixing the table name keeps equal rows from different tables apart when two
            // snapshots are compared.
            all.push_back(std::string(table) + ":" + row);
        }
    }
    return all;
}

void ExchangeFixture::ExpectExchangeLayout(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    // Comparing from offset 0 also rejects a leading byte-order mark, since the declaration must
    // be the very first bytes.
    ASSERT_EQ(bytes.compare(0, declaration.size(), declaration), 0) << bytes.substr(0, 60);
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        // Every line, the last included, must end in CR LF; the loop ends only when start lands
        // exactly on the file's end.
        ASSERT_NE(end, std::string::npos) << "last line without CR LF";
        const std::string line = bytes.substr(start, end - start);
        EXPECT_EQ(line.find('\n'), std::string::npos) << "bare line feed in: " << line;
        std::size_t tags = 0;
        for (std::size_t p = line.find('<'); p != std::string::npos; p = line.find('<', p + 1)) {
            ++tags;
        }
        // Counting '<' means an element with text between its tags counts two, so each line may
        // hold a single tag.
        EXPECT_EQ(tags, 1u) << "not one element per line: " << line;
        start = end + 2;
    }
}

bool HaveXmllint() {
    // `command -v` exits 0 only when the shell finds xmllint, and system returns that status with
    // all output discarded.
    return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

bool XmllintAccepts(const std::string& path) {
    return std::system(("xmllint --noout '" + path + "'").c_str()) == 0;
}

std::string ToUtf16LeWithMark(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    auto unit = [&out](unsigned value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>(value >> 8);
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length, so the input must be well-formed UTF-8: the
        // next length - 1 bytes are taken as continuation bytes.
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        unsigned code = length == 1 ? c : c & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        // Code points above U+FFFF become a surrogate pair: for U+1F3AE, 0xF3AE remains after
        // subtracting, giving 0xD83C then 0xDFAE, each written low byte first.
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
        i += static_cast<std::size_t>(length);
    }
    return out;
}

}  // namespace whisker::test
