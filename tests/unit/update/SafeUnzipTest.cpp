/*
 * Tests ReadArchiveEntry, which pulls one named entry out of an in-memory zip built by MakeZip. It
 * must return the entry's bytes whether they are stored or deflated. When any entry has a
 * climbing, absolute or drive name, is a link, a duplicate, oversized or broken, it must return a
 * specific ArchiveError with the output emptied, even if that entry is not the one asked for. A
 * cut-off archive and requested names with a folder part are refused as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/UpdatePackages.h"
#include "update/SafeUnzip.h"

namespace whisker::update {
namespace {

using test::MakeZip;
using test::ZipEntry;

// A cap of 1 MiB (1048576 bytes), far above the 3000-byte image.
constexpr size_t kCap = 1 << 20;
const std::string kName = "firmware-106.bin";
const std::string kImage(3000, '\x42');

// The last two fields, a declared size and a file mode, are left unset for a plain entry.
ZipEntry Plain(const std::string& name, const std::string& data = "x") {
    return ZipEntry{name, data, false, {}, {}};
}

TEST(SafeUnzipTest, TheExpectedEntryIsReadStoredOrDeflated) {
    for (bool deflate : {false, true}) {
        // A folder entry and other files beside the image do not stop it from being found.
        const std::string zip = MakeZip({Plain("notes.txt"), ZipEntry{kName, kImage, deflate, {}, {}},
                                         Plain("docs/"), Plain("docs/readme.txt")});
        std::string out;
        EXPECT_EQ(ReadArchiveEntry(zip, kName, kCap, out), ArchiveError::kNone) << deflate;
        EXPECT_EQ(out, kImage);
    }
    // Exactly at the cap is still fine.
    std::string out;
    // A cap equal to the size, 3000, is accepted, so the limit is inclusive.
    EXPECT_EQ(ReadArchiveEntry(MakeZip({ZipEntry{kName, kImage, true, {}, {}}}), kName, kImage.size(), out),
              ArchiveError::kNone);
}

TEST(SafeUnzipTest, UnsafeArchivesAreRefusedWhole) {
    // Unix mode words in octal: 0120000 is the symbolic-link type and 0100000 the regular-file
    // type.
    const uint32_t kLink = 0120777;
    const uint32_t kFile = 0100644;
    std::vector<ZipEntry> many;
    for (int i = 0; i < 65; ++i) {
        many.push_back(Plain("f" + std::to_string(i)));
    }
    std::string badCrc = MakeZip({ZipEntry{kName, kImage, false, {}, {}}});
    // A stored entry's data starts after the 30-byte local header and the name, so flipping one
    // bit 100 bytes in breaks its CRC.
    badCrc[30 + kName.size() + 100] ^= 0x01;  // a byte of the stored data
    struct Case {
        const char* what;
        std::string zip;
        ArchiveError error;
    };
    const Case cases[] = {
        {"../evil beside the image", MakeZip({Plain(kName, kImage), Plain("../evil")}),
         ArchiveError::kUnsafeName},
        {"an absolute path", MakeZip({Plain(kName, kImage), Plain("/abs")}), ArchiveError::kUnsafeName},
        {"climbing out of a folder", MakeZip({Plain(kName, kImage), Plain("a/../../evil")}),
         ArchiveError::kUnsafeName},
        {"backslashes", MakeZip({Plain(kName, kImage), Plain("a\\..\\evil")}), ArchiveError::kUnsafeName},
        {"a drive letter", MakeZip({Plain(kName, kImage), Plain("C:evil")}), ArchiveError::kUnsafeName},
        {"a NUL in a name", MakeZip({Plain(kName, kImage), Plain(std::string("ok\0/../evil", 11))}),
         ArchiveError::kUnsafeName},
        {"a symbolic link",
         MakeZip({Plain(kName, kImage), ZipEntry{"link", "/etc/passwd", false, {}, kLink}}),
         ArchiveError::kLink},
        {"the image itself a link", MakeZip({ZipEntry{kName, "/dev/sda", false, {}, kLink}}),
         ArchiveError::kLink},
        {"a duplicate name", MakeZip({Plain(kName, kImage), Plain(kName, "other")}),
         ArchiveError::kDuplicate},
        {"a duplicate in another case", MakeZip({Plain(kName, kImage), Plain("FIRMWARE-106.BIN")}),
         ArchiveError::kDuplicate},
        {"1 GB declared", MakeZip({ZipEntry{kName, kImage, false, uint64_t{1} << 30, {}}}),
         ArchiveError::kTooLarge},
        {"over the cap", MakeZip({Plain(kName, std::string(kCap + 1, 'a'))}), ArchiveError::kTooLarge},
        {"only in a folder", MakeZip({Plain("sub/" + kName, kImage)}), ArchiveError::kMissing},
        {"missing", MakeZip({Plain("other.bin", kImage)}), ArchiveError::kMissing},
        {"too many entries", MakeZip(many), ArchiveError::kTooManyEntries},
        {"a damaged byte", badCrc, ArchiveError::kCorrupt},
        {"less data than declared", MakeZip({ZipEntry{kName, kImage, true, kImage.size() + 10, {}}}),
         ArchiveError::kCorrupt},
        {"not an archive", std::string(500, 'z'), ArchiveError::kUnreadable},
        {"empty", "", ArchiveError::kUnreadable},
    };
    for (const Case& c : cases) {
        // The output is preset so that the check shows each refusal clears it.
        std::string out = "left over";
        EXPECT_EQ(ReadArchiveEntry(c.zip, kName, kCap, out), c.error) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    // A plain file mode is no link.
    std::string out;
    EXPECT_EQ(ReadArchiveEntry(MakeZip({ZipEntry{kName, kImage, false, {}, kFile}}), kName, kCap, out),
              ArchiveError::kNone);
}

TEST(SafeUnzipTest, ACutArchiveIsUnreadable) {
    const std::string zip = MakeZip({ZipEntry{kName, kImage, true, {}, {}}});
    // (Its very last byte, the high byte of the comment length, reads as 0 when missing.)
    for (size_t keep : {zip.size() - 12, zip.size() - 22, zip.size() / 2, size_t{22}, size_t{4}}) {
        std::string out;
        // 22 bytes is the size of the smallest end-of-central-directory record, and 4 bytes is
        // less than any header.
        EXPECT_NE(ReadArchiveEntry(zip.substr(0, keep), kName, kCap, out), ArchiveError::kNone) << keep;
        EXPECT_TRUE(out.empty());
    }
}

TEST(SafeUnzipTest, OnlyPlainNamesAreAskedFor) {
    const std::string zip = MakeZip({Plain("a/b", "x")});
    std::string out;
    // Only a bare file name is matched: "a/b" is not found although the archive holds it, and
    // "../b" is reported missing rather than as a bad name.
    EXPECT_EQ(ReadArchiveEntry(zip, "a/b", kCap, out), ArchiveError::kMissing);
    EXPECT_EQ(ReadArchiveEntry(zip, "../b", kCap, out), ArchiveError::kMissing);
}

}  // namespace
}  // namespace whisker::update
