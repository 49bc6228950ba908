/*
 * Checks the product catalogue readers against catalogues written into a temporary folder.
 * ReadCatalogue gives the products, their USB modes and the software links, and
 * ReadCatalogueIdentity gives the language numbers and the caption. DamagedInstallationFile names
 * the first unusable catalogue or mouse description in a one-line message. Each CatalogueTest gets
 * its own ScopedTempDir and writes the catalogue at CataloguePath of that folder before reading
 * it, so tests share no files. Unusable bytes give empty results rather than errors, the
 * shipped-data tests depend on the files in the folder test::ShareDir() gives, and ParseDecimal
 * and ParseHex are checked on bare strings.
 */
#include "descriptions/ProductCatalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "descriptions/MouseDescription.h"

#include "support/TestSupport.h"

namespace whisker {
namespace {

using test::ScopedTempDir;
using test::WriteFileBytes;

// Three language numbers and two products sharing device_type 7, with modes for Alpha only.
// Alpha's two modes write vid and pid once with and once without the 0x prefix, so both spellings
// are read as hex. The four software links come in the order website, feedback, qa, upgrade, the
// order in which the full reading finds all four.
const char* const kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<config>
  <language.info><lan value="1033"/><lan value="2052"/><lan value="1031"/></language.info>
  <device>
    <mouse name="Alpha" device_type="7" device_attr="alpha" image="alpha.png">
      <mode value="0" vid="0x1209" pid="0007" dev_id="A1B2"/>
      <mode value="1" vid="1209" pid="0x0008" dev_id="A1B2"/>
    </mouse>
    <mouse name="Beta" device_type="7" device_attr="beta" image="beta.png"/>
  </device>
  <software caption="Whisker Test" version="2.1.0">
    <website url="https://w.invalid/"/>
    <feedback url="https://w.invalid/feedback"/>
    <qa url="https://w.invalid/qa"/>
    <upgrade url="https://w.invalid/upgrade"/>
  </software>
</config>
)";

class CatalogueTest : public ::testing::Test {
protected:
    // Folder() ends in a slash, the form the readers are handed in these tests, so Folder() +
    // "missing/" names a subfolder that does not exist.
    std::string Folder() const { return folder_.Path() + "/"; }
    void Write(const std::string& bytes) { WriteFileBytes(CataloguePath(Folder()), bytes); }

    ScopedTempDir folder_;
};

TEST_F(CatalogueTest, FullReadingListsProductsModesAndSoftware) {
    Write(kCatalogue);
    const CatalogueContents contents = ReadCatalogue(Folder());

    ASSERT_EQ(contents.products.size(), 2u);
    EXPECT_EQ(contents.products[0].name, "Alpha");
    EXPECT_EQ(contents.products[1].device_type, 7);  // same type twice: both listed
    EXPECT_EQ(contents.products[1].device_attr, "beta");

    // A product without modes is listed but contributes no USB identity.
    ASSERT_EQ(contents.modes.size(), 2u);
    // Each mode entry carries its product, reached here through modes[0].product.
    EXPECT_EQ(contents.modes[0].product.name, "Alpha");
    // Mode value 0 is read as kModeUsbCable and value 1 as kModeReceiver.
    EXPECT_EQ(contents.modes[0].mode, kModeUsbCable);
    EXPECT_EQ(contents.modes[1].mode, kModeReceiver);
    // With and without "0x" the same digits give the same number.
    EXPECT_EQ(contents.modes[0].vid, 0x1209);
    EXPECT_EQ(contents.modes[1].vid, 0x1209);
    EXPECT_EQ(contents.modes[0].pid, 0x0007);
    EXPECT_EQ(contents.modes[1].pid, 0x0008);
    // dev_id stays text rather than a number, and the same A1B2 is kept for both modes.
    EXPECT_EQ(contents.modes[1].dev_id, "A1B2");

    // software is optional; it is present here because the software element follows device in the
    // document.
    ASSERT_TRUE(contents.software.has_value());
    EXPECT_EQ(contents.software->version, "2.1.0");
    EXPECT_EQ(contents.software->website_url, "https://w.invalid/");
    EXPECT_EQ(contents.software->feedback_url, "https://w.invalid/feedback");
    EXPECT_EQ(contents.software->qa_url, "https://w.invalid/qa");
    EXPECT_EQ(contents.software->upgrade_url, "https://w.invalid/upgrade");
}

TEST_F(CatalogueTest, IdentityReadingGivesLanguagesAndCaption) {
    Write(kCatalogue);
    const CatalogueIdentity identity = ReadCatalogueIdentity(Folder());
    // Languages come as a set, so the file's order 1033, 2052, 1031 reads back sorted as 1031,
    // 1033, 2052, and duplicates would fold into one.
    EXPECT_EQ(identity.languages, (std::set<int>{1031, 1033, 2052}));
    EXPECT_EQ(identity.applicationName, "Whisker Test");
}

TEST_F(CatalogueTest, ElementsAreOnlySeenInDocumentOrder) {
    // software comes before language.info, and feedback before website, to show both readers
    // moving only forward past what they have passed.
    Write(R"(<config>
  <software caption="Early" version="1.0">
    <feedback url="f"/><website url="w"/><qa url="q"/><upgrade url="u"/>
  </software>
  <language.info><lan value="1033"/></language.info>
</config>)");

    // The identity reading looks for software after language.info and misses it.
    const CatalogueIdentity identity = ReadCatalogueIdentity(Folder());
    EXPECT_EQ(identity.languages, std::set<int>{1033});
    EXPECT_FALSE(identity.applicationName.has_value());

    // The full reading finds it (no device element), but feedback placed before
    // website is passed over.
    const CatalogueContents contents = ReadCatalogue(Folder());
    ASSERT_TRUE(contents.software.has_value());
    EXPECT_EQ(contents.software->website_url, "w");
    EXPECT_EQ(contents.software->feedback_url, "");
    EXPECT_EQ(contents.software->qa_url, "q");
    EXPECT_EQ(contents.software->upgrade_url, "u");
}

TEST_F(CatalogueTest, Utf16CatalogueReadsLikeItsUtf8Form) {
    // The fixture is ASCII; the declaration's "UTF-8" is overruled by the byte-order mark.
    const std::string ascii = kCatalogue;
    // The bytes FF FE mark little-endian UTF-16, matching the false passed to Utf16Bytes; each
    // ASCII character widens to one 16-bit unit.
    Write("\xFF\xFE" + test::Utf16Bytes(std::u16string(ascii.begin(), ascii.end()), false));
    const CatalogueContents contents = ReadCatalogue(Folder());
    ASSERT_EQ(contents.modes.size(), 2u);
    EXPECT_EQ(contents.modes[1].pid, 0x0008);
    EXPECT_EQ(ReadCatalogueIdentity(Folder()).applicationName, "Whisker Test");
}

// Each unusable file must give no products, no software, no languages and no caption from both
// readers. The wrong-root case even carries a software caption that must not be read. A folder
// without a catalogue file gives the same empty result.
TEST_F(CatalogueTest, UnusableFilesGiveEmptyResults) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated", std::string(kCatalogue).substr(0, 300)},
        {"binary", std::string("\x00\x01\xFF\xFE\x89PNG\r\n\x1A\n", 12)},
        {"wrong root", "<catalogue><software caption=\"X\"/></catalogue>"},
        {"two roots", "<config/><config/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.bytes);
        EXPECT_TRUE(ReadCatalogue(Folder()).products.empty());
        EXPECT_FALSE(ReadCatalogue(Folder()).software.has_value());
        const CatalogueIdentity identity = ReadCatalogueIdentity(Folder());
        EXPECT_TRUE(identity.languages.empty());
        EXPECT_FALSE(identity.applicationName.has_value());
    }
    // And no file at all.
    EXPECT_TRUE(ReadCatalogue(Folder() + "missing/").products.empty());
}

TEST_F(CatalogueTest, EmptyCaptionKeepsTheDefaultName) {
    Write(R"(<config><software caption="" version="1"/></config>)");
    // An empty caption counts as no caption, so applicationName stays unset and the default name
    // is kept.
    EXPECT_FALSE(ReadCatalogueIdentity(Folder()).applicationName.has_value());
}

// Without its catalogue no mouse is recognised; without its description a mouse has no
// buttons. Either is a damaged installation, named with the file at fault.
TEST_F(CatalogueTest, DamagedInstallationNamesTheFileAtFault) {
    // The names alpha and beta match the device_attr values of kCatalogue's two products. The
    // missing-beta case below shows that Beta needs a description as well as Alpha.
    const std::string alpha = MouseDescriptionPath(Folder(), "alpha");
    const std::string beta = MouseDescriptionPath(Folder(), "beta");
    const std::string description = "<mouse><custom show_lod=\"1\"/></mouse>";
    // Restores a whole installation: the catalogue plus both descriptions, each a minimal mouse
    // root.
    auto healthy = [&] {
        Write(kCatalogue);
        WriteFileBytes(alpha, description);
        WriteFileBytes(beta, description);
    };
    // Each case damages one file of a healthy installation and gives part of the expected message,
    // which names the file by its full path and what is wrong with it.
    const struct {
        const char* name;
        std::function<void()> damage;
        std::string says;
    } cases[] = {
        {"garbage catalogue", [&] { Write("not xml at all"); },
         "the product catalogue '" + CataloguePath(Folder()) + "' is not a valid product catalogue"},
        {"catalogue of another root", [&] { Write("<settings/>"); }, "is not a valid product catalogue"},
        {"catalogue a FIFO",
         [&] {
             // mkfifo fails on a path that already exists, so the catalogue is removed first.
             std::filesystem::remove(CataloguePath(Folder()));
             // ASSERT_ may stand here because the lambda returns void; on failure it only leaves
             // the lambda, and the checks that follow still run.
             ASSERT_EQ(mkfifo(CataloguePath(Folder()).c_str(), 0600), 0);
         },
         "the product catalogue '" + CataloguePath(Folder()) + "' is a pipe (FIFO)"},
        {"description missing", [&] { std::filesystem::remove(beta); },
         "the mouse description '" + beta + "' does not exist"},
        {"description garbage", [&] { WriteFileBytes(alpha, "\x89PNG garbage"); },
         "the mouse description '" + alpha + "' is not a valid mouse description"},
        {"description of another root", [&] { WriteFileBytes(alpha, "<config/>"); },
         "is not a valid mouse description"},
        {"description a link to /dev/zero",
         [&] {
             // create_symlink fails when the path exists, so the file is removed before the link
             // is made.
             std::filesystem::remove(alpha);
             std::filesystem::create_symlink("/dev/zero", alpha);
         },
         "the mouse description '" + alpha + "' is a device"},
    };
    healthy();
    // A healthy installation gives the empty string, not a message.
    EXPECT_EQ(DamagedInstallationFile(Folder()), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        const std::string problem = DamagedInstallationFile(Folder());
        // Every message has the same frame: the prefix, then the file and its fault, then the
        // reinstall advice.
        EXPECT_THAT(problem, ::testing::StartsWith("the installation is damaged: "));
        EXPECT_THAT(problem, ::testing::HasSubstr(c.says));
        EXPECT_THAT(problem, ::testing::EndsWith("; reinstall Whisker"));
        // The catalogue and alpha are removed before healthy() rewrites them. Otherwise writing
        // would open the FIFO, which blocks without a reader, or would go through the link into
        // /dev/zero and leave alpha a link.
        std::filesystem::remove(CataloguePath(Folder()));
        std::filesystem::remove(alpha);
        healthy();
    }
}

TEST(ShippedInstallation, IsWhole) {
    // Runs the same check on the folder test::ShareDir() gives, so it fails if a data file found
    // there is damaged.
    EXPECT_EQ(DamagedInstallationFile(test::ShareDir()), "");
}

// Both parsers skip leading spaces, stop at the first character they cannot use, and give 0 when
// none is usable. "0x1A" gives 0 in decimal because the x ends the digits after the 0. The hex
// reading accepts an optional 0x or 0X prefix and a minus sign. "99999999999" overflows int in
// both readings and is clamped to 2147483647.
TEST(CatalogueNumbers, LeadingIntegerParses) {
    const struct {
        const char* text;
        int decimal;
        int hex;
    } cases[] = {
        {"", 0, 0},         {"12", 12, 0x12},
        {"0x1A", 0, 0x1A},  {"1a", 1, 0x1A},
        {" 42 ", 42, 0x42}, {"-3", -3, -3},
        {"abc", 0, 0xABC},  {"zz", 0, 0},
        {"0X0fF", 0, 0xFF}, {"99999999999", 2147483647, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDecimal(c.text), c.decimal);
        EXPECT_EQ(ParseHex(c.text), c.hex);
    }
}

TEST(ShippedCatalogue, NamesTheDemoProducts) {
    const CatalogueContents contents = ReadCatalogue(test::ShareDir());
    // Ties the tests to the shipped catalogue: its first two products must be Whisker M1 and
    // Whisker M2, in that order, and it must declare language 1033.
    ASSERT_GE(contents.products.size(), 2u);
    EXPECT_EQ(contents.products[0].name, "Whisker M1");
    EXPECT_EQ(contents.products[1].name, "Whisker M2");
    ASSERT_TRUE(contents.software.has_value());
    EXPECT_EQ(ReadCatalogueIdentity(test::ShareDir()).applicationName, "Whisker");
    EXPECT_TRUE(ReadCatalogueIdentity(test::ShareDir()).languages.count(1033));
}

}  // namespace
}  // namespace whisker
