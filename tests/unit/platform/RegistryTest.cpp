/*
 * Unit tests for Registry, an INI-style store of named string values under backslash-separated key
 * paths, kept in one file and checked only through its public calls. The fixture gives each test a
 * fresh XDG config home, so the file starts out absent. The tests cover how the file path is
 * built, creating keys, case-insensitive lookup, round trips of arbitrary text, and changes seen
 * across objects. They also cover tolerance of hand-edited and garbage files, refusal to overwrite
 * files that cannot be read, the size cap, and concurrent writers.
 */
#include "platform/Registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace whisker::platform {
namespace {

using OpenStatus = Registry::OpenStatus;
const std::string kKey = "SOFTWARE\\Whisker";

class RegistryTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so the scoped config home exists before
    // registry_ is built. LivesInTheApplicationsConfigFolder expects registry_'s path to lie under
    // xdg_.ConfigHome().
    test::ScopedXdgHome xdg_;
    Registry registry_ = Registry::ForApplication("Whisker");
};

TEST_F(RegistryTest, LivesInTheApplicationsConfigFolder) {
    EXPECT_EQ(registry_.FilePath(), xdg_.ConfigHome() + "/Whisker/registry.ini");
    // A slash in the application name becomes an underscore, so "A/B" gives one folder "A_B" and
    // not a nested pair.
    EXPECT_EQ(Registry::ForApplication("A/B").FilePath(), xdg_.ConfigHome() + "/A_B/registry.ini");
}

TEST_F(RegistryTest, MissingKeyIsNotFoundUntilCreated) {
    EXPECT_EQ(registry_.OpenKey(kKey, false), OpenStatus::NotFound);
    EXPECT_FALSE(std::filesystem::exists(registry_.FilePath()));  // reading creates nothing
    // Setting a value never creates its key: SetValue fails until OpenKey has been called with
    // create set to true.
    EXPECT_FALSE(registry_.SetValue(kKey, "LCID", "1033"));
    EXPECT_EQ(registry_.QueryValue(kKey, "LCID"), std::nullopt);

    EXPECT_EQ(registry_.OpenKey(kKey, true), OpenStatus::Opened);  // folder and file created
    EXPECT_EQ(registry_.OpenKey(kKey, false), OpenStatus::Opened);
    // Lookup ignores case, and a parent path counts as existing because a key below it exists.
    EXPECT_TRUE(registry_.KeyExists("software"));  // parents exist through their children
    // Paths are matched whole. "SOFTWARE\\Whisk" is a prefix of an existing key but is not itself
    // a key.
    EXPECT_FALSE(registry_.KeyExists("SOFTWARE\\Whisk"));
    // An empty key path is refused even when creation is asked for.
    EXPECT_EQ(registry_.OpenKey("", true), OpenStatus::Failed);
}

TEST_F(RegistryTest, SetQueryAndDeleteValuesIgnoringCase) {
    ASSERT_EQ(registry_.OpenKey(kKey, true), OpenStatus::Opened);
    EXPECT_EQ(registry_.QueryValue(kKey, "LCID"), std::nullopt);
    ASSERT_TRUE(registry_.SetValue(kKey, "LCID", "1033"));
    // Both the key path and the value name ignore case, so this overwrites the "1033" stored just
    // before.
    ASSERT_TRUE(registry_.SetValue("software\\WHISKER", "lcid", "2052"));  // same key, same value
    ASSERT_TRUE(registry_.SetValue(kKey, "exit_mode", "1"));

    EXPECT_EQ(registry_.QueryValue(kKey, "LCID"), "2052");
    EXPECT_EQ(registry_.QueryValue(kKey, "Exit_Mode"), "1");
    // A value name must not be empty.
    EXPECT_FALSE(registry_.SetValue(kKey, "", "x"));

    EXPECT_TRUE(registry_.DeleteValue(kKey, "LCID"));
    // Deleting reports whether something was removed, so a second delete of the same name returns
    // false.
    EXPECT_FALSE(registry_.DeleteValue(kKey, "LCID"));
    // Deleting from a key that does not exist also returns false and creates nothing.
    EXPECT_FALSE(registry_.DeleteValue("SOFTWARE\\Other", "exit_mode"));
    EXPECT_EQ(registry_.QueryValue(kKey, "LCID"), std::nullopt);
    EXPECT_EQ(registry_.QueryValue(kKey, "exit_mode"), "1");
    EXPECT_TRUE(registry_.KeyExists(kKey));  // deleting the last values keeps the key
}

// Names and values below contain characters that are special in the file format: '=', '[', ';',
// '#', '%', line breaks, NUL and high bytes. Storage must escape them and give them back
// unchanged, without turning literal percent sequences into other characters.
TEST_F(RegistryTest, AnyTextRoundTripsInNamesValuesAndKeyPaths) {
    const std::string oddKey = "SOFTWARE\\Odd [Key]=; %41 \n";
    const std::string texts[] = {
        "",
        "  leading and trailing blanks  ",
        "line one\nline two\r\nline three",
        "C:\\Program Files\\Whisker\\",
        "a=b=c",
        "%41 stays %41, %zz and a trailing %",
        "[Section]",
        "; not a comment",
        "tab\there, bell\a, delete\x7f",
        std::string("nul\0inside", 10),
        "\xE4\xB8\xAD\xE6\x96\x87 and invalid \xFF\xFE bytes",
    };
    ASSERT_EQ(registry_.OpenKey(oddKey, true), OpenStatus::Opened);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        // Leading and trailing blanks and an embedded newline in the name must survive too,
        // because the file reader trims and splits lines.
        const std::string name = " name " + std::to_string(i) + " =[;#%\n";
        ASSERT_TRUE(registry_.SetValue(oddKey, name, texts[i]));
    }
    // A second object reads the file afresh, as another process would.
    Registry other(registry_.FilePath());
    // The odd key path itself must round-trip, or none of the values below could be found.
    EXPECT_TRUE(other.KeyExists(oddKey));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const std::string name = " name " + std::to_string(i) + " =[;#%\n";
        EXPECT_EQ(other.QueryValue(oddKey, name), texts[i]) << "value " << i;
    }
}

TEST_F(RegistryTest, WritesOfOneObjectAreSeenByAnother) {
    Registry other(registry_.FilePath());
    ASSERT_EQ(registry_.OpenKey(kKey, true), OpenStatus::Opened);
    ASSERT_TRUE(registry_.SetValue(kKey, "DeviceType", "7"));
    // `other` sees the write without reopening anything, so QueryValue reads what is on disk
    // rather than a copy held by its own object.
    EXPECT_EQ(other.QueryValue(kKey, "DeviceType"), "7");
    ASSERT_TRUE(other.SetValue(kKey, "DeviceType", "8"));
    ASSERT_TRUE(other.SetValue(kKey, "LCID", "1031"));
    EXPECT_EQ(registry_.QueryValue(kKey, "DeviceType"), "8");
    EXPECT_EQ(registry_.QueryValue(kKey, "LCID"), "1031");
}

TEST_F(RegistryTest, HandEditedFileIsRead) {
    // Each line below tests one reader rule: comments and text before any section header are
    // ignored, and blanks around headers, names and values are trimmed. Lines without '=' are
    // skipped, the first of duplicate names wins, and a header repeated in other letter case
    // continues the same key.
    test::WriteFileBytes(registry_.FilePath(),
                         "; comment\r\n"
                         "orphan=before any section\n"
                         "  [SOFTWARE\\Whisker]  \r\n"
                         "  LCID = 1033  \r\n"
                         "no equals sign\n"
                         "LCID=ignored, the first one counts\n"
                         "[other]\n"
                         "[software\\whisker]\n"
                         "exit_mode=1\n");
    EXPECT_EQ(registry_.QueryValue(kKey, "LCID"), "1033");
    EXPECT_EQ(registry_.QueryValue(kKey, "exit_mode"), "1");
    // "orphan" comes before any section header, so it belongs to no key.
    EXPECT_EQ(registry_.QueryValue(kKey, "orphan"), std::nullopt);
    // A header with no values under it still makes its key exist.
    EXPECT_TRUE(registry_.KeyExists("other"));
}

TEST_F(RegistryTest, GarbageOrUnreadableFileReadsAsMissing) {
    const char garbage[] = "\x00\x01\xff garbage\n=\n\x89PNG";
    test::WriteFileBytes(registry_.FilePath(), std::string(garbage, sizeof garbage - 1));
    // Content that cannot be parsed counts as missing (NotFound), not as Failed, so a later write
    // may replace it.
    EXPECT_EQ(registry_.OpenKey(kKey, false), OpenStatus::NotFound);
    EXPECT_EQ(registry_.QueryValue(kKey, "LCID"), std::nullopt);
    // Writing replaces the garbage with a proper file.
    EXPECT_EQ(registry_.OpenKey(kKey, true), OpenStatus::Opened);
    EXPECT_TRUE(registry_.SetValue(kKey, "LCID", "1033"));
    EXPECT_EQ(registry_.QueryValue(kKey, "LCID"), "1033");

    // A folder where the file should be can neither be read nor replaced.
    Registry blocked(xdg_.ConfigHome() + "/Blocked/registry.ini");
    // A directory at the file's path is Failed for both reading and creating, unlike the garbage
    // file above, which could be replaced.
    std::filesystem::create_directories(blocked.FilePath());
    EXPECT_EQ(blocked.OpenKey(kKey, false), OpenStatus::Failed);
    EXPECT_EQ(blocked.OpenKey(kKey, true), OpenStatus::Failed);
}

// A file that is there but cannot be read holds values nobody knows: it is named as the
// problem, reads as empty, and is never replaced by a file holding only the new value.
// Nothing here waits on a pipe or reads a device without end.
TEST_F(RegistryTest, AFileThatCannotBeReadIsNamedAndNeverWrittenOver) {
    const std::string path = registry_.FilePath();
    const std::string stored = "[SOFTWARE\\Whisker]\nDeviceType=1002\n";
    // Each case builds a different unreadable thing at `path`, the text Problem() must report, and
    // whether root can read it anyway.
    const struct {
        const char* name;
        std::function<void()> make;
        const char* says;
        // Only the permission case is true here: a root process ignores file mode bits, so that
        // case cannot fail for root.
        bool rootReadsIt;
    } cases[] = {
        {"a folder", [&] { std::filesystem::create_directories(path); }, "is a directory, not a file", false},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "is a pipe (FIFO), not a regular file",
         false},
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path); },
         "is a device, not a regular file", false},
        {"larger than the cap",
         [&] {
             // The stored values come first, followed by a comment line of kMaxFileBytes bytes
             // that pushes the whole file over the cap.
             test::WriteFileBytes(path, stored + "; " + std::string(Registry::kMaxFileBytes, 'x') + "\n");
         },
         "is larger than 1048576 bytes", false},
        {"unreadable by its owner",
         [&] {
             test::WriteFileBytes(path, stored);
             std::filesystem::permissions(path, std::filesystem::perms::none);
         },
         "cannot be read (check its permissions)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The application folder may not exist yet, and remove_all at the end of each case deletes
        // only `path`, so the folder is made again before each case.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        c.make();
        // Under root, a mode-less file is read normally, so this case is skipped after its file is
        // removed.
        if (c.rootReadsIt && geteuid() == 0) {
            std::filesystem::remove_all(path);
            continue;  // root reads it all the same
        }
        // symlink_status looks at the link itself, so the /dev/zero case compares the link and not
        // the device it points to.
        const auto before = std::filesystem::symlink_status(path);
        EXPECT_EQ(registry_.Problem(), "the preferences file '" + path + "' " + c.says);
        EXPECT_EQ(registry_.QueryValue(kKey, "DeviceType"), std::nullopt);
        EXPECT_EQ(registry_.OpenKey(kKey, false), OpenStatus::Failed);
        EXPECT_EQ(registry_.OpenKey(kKey, true), OpenStatus::Failed);
        EXPECT_FALSE(registry_.SetValue(kKey, "DeviceType", "1001"));
        EXPECT_FALSE(registry_.DeleteValue(kKey, "DeviceType"));
        const auto after = std::filesystem::symlink_status(path);
        EXPECT_EQ(after.type(), before.type());
        EXPECT_EQ(after.permissions(), before.permissions());
        // Only a regular file can be read back. Its owner's rights are restored first, then the
        // stored prefix is compared to show that no failed write replaced the old content.
        if (after.type() == std::filesystem::file_type::regular) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
            EXPECT_EQ(test::ReadFileBytes(path).substr(0, stored.size()), stored);
        }
        std::filesystem::remove_all(path);
    }
    // Every case ends by removing `path`, so by now nothing is there, and Problem() reports
    // nothing.
    EXPECT_EQ(registry_.Problem(), "");  // a missing file is no problem: it is made on the first write
}

TEST_F(RegistryTest, NoWriteMakesTheFileTooLargeToReadBack) {
    ASSERT_EQ(registry_.OpenKey(kKey, true), OpenStatus::Opened);
    // A value of kMaxFileBytes bytes alone would make the file larger than the cap, so the write
    // is refused instead of producing a file that could not be read back.
    EXPECT_FALSE(registry_.SetValue(kKey, "huge", std::string(Registry::kMaxFileBytes, 'x')));
    // A refused write leaves the file usable for later small writes.
    EXPECT_TRUE(registry_.SetValue(kKey, "small", "1"));
    EXPECT_EQ(registry_.QueryValue(kKey, "small"), "1");
    EXPECT_EQ(registry_.QueryValue(kKey, "huge"), std::nullopt);
}

TEST_F(RegistryTest, CreationFailsWhenTheFolderCannotBeMade) {
    test::WriteFileBytes(xdg_.ConfigHome() + "/Whisker", "a file, not a folder");
    // A regular file named like the application folder blocks creating it, so OpenKey with
    // creation fails.
    EXPECT_EQ(registry_.OpenKey(kKey, true), OpenStatus::Failed);
    // Without creation the same state reads as NotFound rather than Failed.
    EXPECT_EQ(registry_.OpenKey(kKey, false), OpenStatus::NotFound);
}

}  // namespace
}  // namespace whisker::platform

namespace whisker::platform {
namespace {

// Two writers (the GUI and the command line, say) changing different values at the same
// time must not lose each other's writes.
TEST(RegistryConcurrency, SimultaneousWritersKeepEveryValue) {
    test::ScopedTempDir folder;
    const std::string path = folder / "registry.ini";
    // SetValue needs an existing key, so the key is created once before the writers start.
    ASSERT_EQ(Registry(path).OpenKey("SOFTWARE\\Whisker", true), Registry::OpenStatus::Opened);
    constexpr int kWrites = 40;
    // Each thread uses its own Registry on the same path, as separate processes would. No value
    // may be lost, so each read-modify-write of the file must exclude the other writer.
    auto writer = [&](const std::string& prefix) {
        Registry registry(path);
        for (int i = 0; i < kWrites; ++i) {
            registry.SetValue("SOFTWARE\\Whisker", prefix + std::to_string(i), std::to_string(i));
        }
    };
    std::thread first(writer, "a");
    std::thread second(writer, "b");
    first.join();
    second.join();
    const Registry reader(path);
    for (int i = 0; i < kWrites; ++i) {
        // All 40 "a" and all 40 "b" values must be present after both writers finish.
        EXPECT_EQ(reader.QueryValue("SOFTWARE\\Whisker", "a" + std::to_string(i)), std::to_string(i));
        EXPECT_EQ(reader.QueryValue("SOFTWARE\\Whisker", "b" + std::to_string(i)), std::to_string(i));
    }
}

}  // namespace
}  // namespace whisker::platform
