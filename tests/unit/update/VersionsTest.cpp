/*
 * Table-driven tests for which version replies are accepted and how versions compare. Software
 * versions must be dotted decimal numbers of at most ten characters; one trailing line end is
 * stripped. Firmware versions are one to nine hex digits, returned uppercased. CompareVersions
 * returns 1 when the first argument is older, compares parts as numbers and treats missing parts
 * as zero; every case is checked in both orders. Firmware versions compare as hex numbers and
 * display as major.minor.
 */
#include <gtest/gtest.h>

#include <string>

#include "update/Versions.h"

namespace whisker::update {
namespace {

TEST(VersionsTest, OnlyDottedNumbersOfTenCharactersAreSoftwareVersions) {
    struct Case {
        const char* reply;
        const char* accepted;  // nullptr: refused
    };
    const Case cases[] = {
        {"2.0", "2.0"},
        {"1.9.5", "1.9.5"},
        {"10", "10"},
        {"2.0\n", "2.0"},  // a line end from `echo > version`
        {"2.0\r\n", "2.0"},
        {"1.2.3.4.56", "1.2.3.4.56"},  // ten characters
        {"1.2.3.4.567", nullptr},      // eleven
        {"", nullptr},
        {"\n", nullptr},
        {"../x", nullptr},
        {"2..0", nullptr},
        {".2", nullptr},
        {"2.", nullptr},
        {"v2.0", nullptr},
        {"2.0-beta", nullptr},
        {" 2.0", nullptr},
        {"2.0\n3.0", nullptr},
        {"<html>", nullptr},
        {"2/0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const std::optional<std::string> v = AcceptSoftwareVersion(c.reply);
        if (c.accepted == nullptr) {
            EXPECT_FALSE(v);
        } else {
            ASSERT_TRUE(v);
            EXPECT_EQ(*v, c.accepted);
        }
    }
    // The NUL after "2.0" must cause refusal, so the whole string length is checked, not just the
    // part before the first NUL.
    EXPECT_FALSE(AcceptSoftwareVersion(std::string("2.0\0", 4)));
}

TEST(VersionsTest, FirmwareVersionsAreUpToNineHexDigits) {
    EXPECT_EQ(AcceptFirmwareVersion("106"), "106");
    // The line end is stripped and lowercase hex letters are uppercased.
    EXPECT_EQ(AcceptFirmwareVersion("1a05\n"), "1A05");
    EXPECT_EQ(AcceptFirmwareVersion("123456789"), "123456789");
    // Ten digits is one too many; the 0x prefix and signs are not hex digits.
    for (const char* refused : {"", "1234567890", "12345678901", "1.06", "../x", "10G", "-106", "0x106"}) {
        EXPECT_FALSE(AcceptFirmwareVersion(refused)) << refused;
    }
}

TEST(VersionsTest, MissingPartsCountAsZeroAndPartsCompareAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int result;  // 1: a is older
    };
    const Case cases[] = {
        {"2.0", "2.0", 0},
        {"2.0", "2.0.0", 0},
        {"2", "2.0.0.0", 0},
        {"1.9.5", "2.0", 1},
        {"2.0", "1.9.5", -1},
        {"1.0", "1.9.5", 1},
        {"1.2.3", "1.2.4", 1},
        {"1.10", "1.9", -1},
        {"1.2", "1.2.1", 1},
        {"01.02", "1.2", 0},
        {"0.1.0", "1.0.0", 1},
        {"99999999999999999999", "99999999999999999998", -1},
        {"1.99999999999999999999", "2", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result, so the ordering stays consistent.
        EXPECT_EQ(CompareVersions(c.b, c.a), -c.result) << c.b << " vs " << c.a;
    }
}

TEST(VersionsTest, FirmwareVersionsCompareAsHexNumbersAndShowMajorDotMinor) {
    EXPECT_EQ(CompareFirmwareVersions("105", "106"), 1);
    EXPECT_EQ(CompareFirmwareVersions("106", "105"), -1);
    EXPECT_EQ(CompareFirmwareVersions("105", "0105"), 0);
    // 0x109 is 265 and 0x10A is 266, so "109" is older even though "10A" has a letter.
    EXPECT_EQ(CompareFirmwareVersions("109", "10A"), 1);  // hexadecimal, not decimal
    EXPECT_EQ(CompareFirmwareVersions("10a", "10A"), 0);
    // FF is 255 and 100 is 256, so the shorter string is the older one.
    EXPECT_EQ(CompareFirmwareVersions("FF", "100"), 1);

    // The last two hex digits become the minor part after the dot and the rest the major: "5"
    // gives major 0 and minor "05", and "0105" drops the leading zero to give V1.05.
    EXPECT_EQ(FirmwareVersionText("106"), "V1.06");
    EXPECT_EQ(FirmwareVersionText("1205"), "V12.05");
    EXPECT_EQ(FirmwareVersionText("5"), "V0.05");
    EXPECT_EQ(FirmwareVersionText("0105"), "V1.05");
    EXPECT_EQ(FirmwareVersionText("1a0"), "V1.A0");
}

}  // namespace
}  // namespace whisker::update
