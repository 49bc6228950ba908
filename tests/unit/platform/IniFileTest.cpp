/*
 * Checks that IniFile reads a language-pack text the same way whether it is stored as UTF-8, UTF-8
 * with a byte-order mark, or UTF-16 in either byte order. Values are cut at 259 UTF-16 units
 * without splitting a surrogate pair, malformed bytes become U+FFFD, and a missing or empty file
 * reads as empty. Encode builds the raw input bytes from one UTF-16 source, so every encoding
 * carries the same text.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace whisker::platform {
namespace {

enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };

// Writes `text` in the given encoding, with the byte-order mark where one belongs.
std::string Encode(const std::u16string& text, Encoding encoding) {
    std::string bytes;
    if (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) {
        const bool bigEndian = encoding == Encoding::Utf16Be;
        // UTF-16 output is the mark plus the units in the chosen byte order, built by a helper.
        return (bigEndian ? "\xFE\xFF" : "\xFF\xFE") + test::Utf16Bytes(text, bigEndian);
    }
    if (encoding == Encoding::Utf8Bom) {
        bytes = "\xEF\xBB\xBF";
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a surrogate pair into one code point: 0xD83D followed by 0xDE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A high surrogate in the last place is encoded on its
        // own.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        // Picks one to four bytes by range, per standard UTF-8: under 0x80, 0x800, 0x10000, else
        // four.
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (c >> 18));
            bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

// Lines end in CRLF and cover a comment, padding around key and value, quotes, an '=' inside a
// value, a duplicate key, a line with no '=' and a repeated section.
const std::u16string kPack =
    u"; language pack\r\n"
    u"[LAN]\r\n"
    u"1=English\r\n"
    u"  2  =   spaced value  \r\n"
    u"3=\u4E2D\u6587 \U0001F600\r\n"
    u"Mixed=case\r\n"
    u"4=\"quoted\"\r\n"
    u"5=' single '\r\n"
    u"6=\"mismatched'\r\n"
    u"7=\"\r\n"
    u"8=\"\"\r\n"
    u"9=a=b\r\n"
    u";10=commented out\r\n"
    u"1=second occurrence\r\n"
    u"no equals sign\r\n"
    u"[other]\r\n"
    u"1=other section\r\n"
    u"[lan]\r\n"
    u"11=in a repeated section\r\n";

struct LookupCase {
    const char* section;
    const char* key;
    const char* expected;
};

// Section and key match without regard to case, the first occurrence of a key wins, a repeated
// section is not read, quotes go only in a matching pair, the value starts after the first '=',
// and anything missing reads as "".
const LookupCase kLookups[] = {
    {"LAN", "1", "English"},
    {"LAN", "2", "spaced value"},
    {"LAN", "3", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"},
    {"lan", "MIXED", "case"},
    {"LAN", "4", "quoted"},
    {"LAN", "5", " single "},
    {"LAN", "6", "\"mismatched'"},
    {"LAN", "7", "\""},
    {"LAN", "8", ""},
    {"LAN", "9", "a=b"},
    {"LAN", "10", ""},
    {"LAN", "11", ""},
    {"Other", "1", "other section"},
    {"LAN", "missing", ""},
    {"missing", "1", ""},
};

TEST(IniFileTest, ReadsEveryEncodingTheSameWay) {
    for (Encoding encoding : {Encoding::Utf8, Encoding::Utf8Bom, Encoding::Utf16Le, Encoding::Utf16Be}) {
        // Parse takes raw bytes and works out the encoding itself.
        const IniFile file = IniFile::Parse(Encode(kPack, encoding));
        for (const LookupCase& c : kLookups) {
            EXPECT_EQ(file.Value(c.section, c.key), c.expected)
                << "encoding " << static_cast<int>(encoding) << ", [" << c.section << "] " << c.key;
        }
    }
}

TEST(IniFileTest, CutsValuesAt259Utf16UnitsWithoutSplittingAPair) {
    // 257 units leave room for exactly two more before the cap of 259.
    const std::string a257(257, 'a');
    const std::string smiley = "\xF0\x9F\x98\x80";
    const std::string han = "\xE4\xB8\xAD";
    // Each of these characters is one UTF-16 unit but three UTF-8 bytes, so the cut falls at 259 ×
    // 3 = 777 bytes.
    std::string manyHan;
    for (int i = 0; i < 300; ++i) {
        manyHan += han;
    }
    struct CutCase {
        std::string value;
        std::string expected;
    };
    const CutCase cases[] = {
        {std::string(300, 'x'), std::string(259, 'x')},
        {std::string(259, 'x'), std::string(259, 'x')},
        {a257 + smiley + "b", a257 + smiley},     // the pair ends exactly at unit 259
        {a257 + "a" + smiley + "b", a257 + "a"},  // only one unit left: the pair goes whole
        {manyHan, manyHan.substr(0, 259 * han.size())},
        {"\"" + std::string(300, 'q') + "\"", std::string(259, 'q')},  // quotes go before the cut
    };
    for (const CutCase& c : cases) {
        const IniFile file = IniFile::Parse("[LAN]\n1=" + c.value + "\n");
        EXPECT_EQ(file.Value("LAN", "1"), c.expected) << c.value.size() << " bytes";
    }
}

TEST(IniFileTest, MalformedTextBecomesReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct BadCase {
        std::string bytes;
        std::string expected;
    };
    const BadCase cases[] = {
        {std::string("a\xFF") + "b", "a" + fffd + "b"},
        {"\xC0\xAF", fffd + fffd},                        // overlong '/'
        {"\xED\xA0\x80", fffd + fffd + fffd},             // an encoded surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"x\xE4\xB8", "x" + fffd},                        // cut short at the end
    };
    for (const BadCase& c : cases) {
        // No newline follows, so the value runs to the end of the input.
        EXPECT_EQ(IniFile::Parse("[LAN]\n1=" + c.bytes).Value("LAN", "1"), c.expected);
    }
    // UTF-16 with a lone surrogate and an odd trailing byte.
    const std::string tail{'\x00', '\xD8', 'b', '\x00', '\x01'};
    const std::string utf16 = Encode(u"[LAN]\n1=a", Encoding::Utf16Le) + tail;
    EXPECT_EQ(IniFile::Parse(utf16).Value("LAN", "1"), "a" + fffd + "b");
}

TEST(IniFileTest, MissingOrEmptyFileGivesEmptyText) {
    test::ScopedTempDir temp;
    EXPECT_TRUE(IniFile::Load(temp / "1033.lan").Empty());
    EXPECT_EQ(ReadIniValue(temp / "1033.lan", "LAN", "1"), "");
    EXPECT_TRUE(IniFile::Parse("").Empty());
    // A byte-order mark with nothing after it is still an empty file.
    EXPECT_TRUE(IniFile::Parse("\xFF\xFE").Empty());

    test::WriteFileBytes(temp / "2052.lan", Encode(kPack, Encoding::Utf16Le));
    EXPECT_EQ(ReadIniValue(temp / "2052.lan", "LAN", "1"), "English");
}

}  // namespace
}  // namespace whisker::platform
