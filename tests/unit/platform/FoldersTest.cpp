/*
 * Checks how folders are found from environment variables (XDG_*, HOME, TMPDIR,
 * WHISKER_MODULE_FOLDER) and how files are created, written atomically, read within a size cap,
 * cleaned up after ended writers and given safe names. Each test sets variables with ScopedEnv
 * inside its own block and works in a ScopedTempDir, so nothing touches the real home or temp
 * folder. Every folder these functions return ends in a slash.
 */
#include "platform/Folders.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

namespace whisker::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::ScopedTempDir;

// Pairs an XDG variable with the function that reads it and the folder used under HOME when the
// variable is unusable.
struct XdgCase {
    const char* variable;
    std::function<std::string()> folder;
    const char* defaultUnderHome;
};

TEST(FoldersTest, XdgVariablesAreHonouredWhenAbsoluteAndIgnoredOtherwise) {
    const XdgCase cases[] = {
        {"XDG_DATA_HOME", UserDataHome, ".local/share/"},
        {"XDG_CONFIG_HOME", UserConfigHome, ".config/"},
    };
    ScopedTempDir home;
    ScopedEnv homeEnv("HOME", home.Path());
    for (const XdgCase& c : cases) {
        SCOPED_TRACE(c.variable);
        // With HOME=/tmp/h and ".config/", the fallback is "/tmp/h/.config/"; the trailing slash
        // is part of the expected result.
        const std::string fallback = home.Path() + "/" + c.defaultUnderHome;
        {
            ScopedEnv set(c.variable, "/somewhere/else");
            EXPECT_EQ(c.folder(), "/somewhere/else/");
        }
        {
            // Only an absolute value counts: relative, empty and unset all give the fallback.
            ScopedEnv relative(c.variable, "relative/folder");
            EXPECT_EQ(c.folder(), fallback);
        }
        {
            ScopedEnv empty(c.variable, "");
            EXPECT_EQ(c.folder(), fallback);
        }
        {
            ScopedEnv unset(c.variable, std::nullopt);
            EXPECT_EQ(c.folder(), fallback);
        }
    }
}

TEST(FoldersTest, RuntimeFolderFallsBackToPrivateFolderInTemp) {
    ScopedTempDir temp;
    // Points TMPDIR at the scratch folder so the private fallback folder is created inside it.
    ScopedEnv tmpdir("TMPDIR", temp.Path());
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242");
        EXPECT_EQ(RuntimeFolder(), "/run/user/4242/");
    }
    ScopedEnv relative("XDG_RUNTIME_DIR", "run");
    // For uid 1000 this is "<temp>/whisker-1000/".
    const std::string expected = temp.Path() + "/whisker-" + std::to_string(getuid()) + "/";
    ASSERT_EQ(RuntimeFolder(), expected);
    struct stat info {};
    ASSERT_EQ(stat(expected.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the owner's read, write and search bits may be set.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Loosened permissions are tightened again; a symbolic link is not trusted.
    chmod(expected.c_str(), 0755);
    EXPECT_EQ(RuntimeFolder(), expected);
    stat(expected.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // expected ends in a slash, so parent_path gives the folder itself and the link takes its
    // place, pointing back at temp.
    fs::remove(expected);
    fs::create_directory_symlink(temp.Path(), fs::path(expected).parent_path());
    EXPECT_EQ(RuntimeFolder(), "");
}

TEST(FoldersTest, ModuleFolderPrefersOverrideThenEnvironmentThenExecutableFolder) {
    ScopedEnv unset("WHISKER_MODULE_FOLDER", std::nullopt);
    // The build copies the installation's files beside the executables, so the test
    // binary's own folder holds config.xml.
    const std::string executableFolder = ExecutableFolder();
    // Compared with equivalent, not string equality, because the two spellings may differ, for
    // instance in a trailing slash.
    ASSERT_TRUE(fs::equivalent(executableFolder, test::BinDir()));
    EXPECT_EQ(ModuleFolder(), executableFolder);

    ScopedEnv set("WHISKER_MODULE_FOLDER", "/opt/whisker");
    EXPECT_EQ(ModuleFolder(), "/opt/whisker/");

    // The override wins over the environment variable; clearing it brings the variable's value
    // back.
    SetModuleFolderOverride("/from/test/");
    EXPECT_EQ(ModuleFolder(), "/from/test/");
    SetModuleFolderOverride(std::nullopt);
    EXPECT_EQ(ModuleFolder(), "/opt/whisker/");
}

TEST(FoldersTest, ModuleFolderSearchesBesideTheExecutableThenTheRelativeShareFolder) {
    ScopedEnv unset("WHISKER_MODULE_FOLDER", std::nullopt);
    const std::vector<std::string> folders = ModuleFolderCandidates();
    ASSERT_GE(folders.size(), 2u);
    // bin ends in a slash, so the first parent_path only drops the empty last part: "/usr/bin/"
    // gives "/usr/bin", then "/usr", then "/usr/share/whisker/".
    const std::string bin = ExecutableFolder();
    EXPECT_EQ(folders[0], bin);
    // <prefix>/bin/ -> <prefix>/share/whisker/, before any folder compiled in.
    EXPECT_EQ(folders[1], fs::path(bin).parent_path().parent_path().string() + "/share/whisker/");
    // The build's folder has everything the installation needs, so nothing is reported.
    EXPECT_EQ(MissingInstallationFiles(), "");

    // A folder without config.xml is reported with every folder searched.
    ScopedTempDir empty;
    SetModuleFolderOverride(empty.Path());
    const std::string missing = MissingInstallationFiles();
    // Cleared before the check, so the override never reaches later tests.
    SetModuleFolderOverride(std::nullopt);
    EXPECT_NE(missing.find("no config.xml in " + empty.Path()), std::string::npos) << missing;
}

TEST(FoldersTest, CreateFolderTreeCreatesEveryMissingLevel) {
    ScopedTempDir temp;
    const std::string deep = temp / "one/two/three/four";
    EXPECT_TRUE(CreateFolderTree(deep));
    EXPECT_TRUE(IsDirectory(deep));
    // An existing folder counts as success, with or without a trailing slash.
    EXPECT_TRUE(CreateFolderTree(deep + "/"));  // already there, trailing slash
    EXPECT_TRUE(CreateFolderTree(deep));
}

TEST(FoldersTest, CreateFolderTreeFailsWhereAFileIsInTheWay) {
    ScopedTempDir temp;
    test::WriteFileBytes(temp / "file", "x");
    // A regular file cannot be a level of the tree, nor be taken for the folder itself.
    EXPECT_FALSE(CreateFolderTree(temp / "file/child/grandchild"));
    EXPECT_FALSE(CreateFolderTree(temp / "file"));
    EXPECT_FALSE(CreateFolderTree(""));
    // The failed calls leave the file in the way untouched.
    EXPECT_TRUE(IsRegularFile(temp / "file"));
}

TEST(FoldersTest, WriteFileAtomicallyReplacesContentAndLeavesNoTemporaryFiles) {
    ScopedTempDir temp;
    const std::string path = temp / "settings.ini";
    ASSERT_TRUE(WriteFileAtomically(path, "first"));
    // Set between writes to show that the replacement keeps the old file's permissions.
    chmod(path.c_str(), 0640);
    // The length-taking constructor keeps the NUL, so the content is five bytes.
    const std::string binary("a\0b\nc", 5);
    ASSERT_TRUE(WriteFileAtomically(path, binary));
    EXPECT_EQ(ReadFile(path), binary);

    struct stat info {};
    stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Exactly one entry: the written file, with no temporary left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1);

    ASSERT_TRUE(WriteFileAtomically(path, ""));
    EXPECT_EQ(ReadFile(path), "");
}

TEST(FoldersTest, FileOperationsFailCleanly) {
    ScopedTempDir temp;
    // A missing parent folder is not created; the write just fails.
    EXPECT_FALSE(WriteFileAtomically(temp / "missing/file", "x"));
    EXPECT_EQ(ReadFile(temp / "missing"), std::nullopt);
    EXPECT_EQ(ReadFile(temp.Path()), std::nullopt);  // a folder is not a file
    // Renaming over a folder fails, and the temporary file is removed again.
    fs::create_directory(temp / "folder");
    EXPECT_FALSE(WriteFileAtomically(temp / "folder", "x"));
    // The only entry left is the folder; the temporary file is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1);
}

TEST(FoldersTest, BoundedReadTakesOnlyRegularFilesWithinTheCapAndChecksBeforeReading) {
    ScopedTempDir temp;
    // At the cap is accepted and one byte over is refused, so the limit is inclusive.
    constexpr std::size_t kCap = 1000;
    WriteFileAtomically(temp / "at-cap", std::string(kCap, 'x'));
    WriteFileAtomically(temp / "over-cap", std::string(kCap + 1, 'x'));
    WriteFileAtomically(temp / "empty", "");
    fs::create_directory(temp / "folder");
    // Opened for reading, a FIFO without a writer would wait for ever.
    ASSERT_EQ(mkfifo((temp / "fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        FileRefusal refusal;
        const char* says;
    } cases[] = {
        {temp / "at-cap", FileRefusal::kNone, ""},
        {temp / "empty", FileRefusal::kNone, ""},
        {temp / "over-cap", FileRefusal::kTooLarge, "is larger than 1000 bytes"},
        {temp / "folder", FileRefusal::kDirectory, "is a directory"},
        {temp / "fifo", FileRefusal::kFifo, "is a pipe (FIFO)"},
        {"/dev/zero", FileRefusal::kDevice, "is a device"},
        {temp / "missing", FileRefusal::kMissing, "does not exist"},
        {temp / "empty/below", FileRefusal::kMissing, "does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CheckFileToRead(c.path, kCap), c.refusal);
        const BoundedFile file = ReadBoundedFile(c.path, kCap);
        EXPECT_EQ(file.refusal, c.refusal);
        // file_size is only reached for accepted paths; refused ones, including missing ones, must
        // yield no bytes.
        EXPECT_EQ(file.bytes.size(), c.refusal == FileRefusal::kNone ? fs::file_size(c.path) : 0u);
        // The description names the cap in bytes, as the over-cap case shows.
        const std::string text = DescribeRefusal(c.refusal, "name", kCap);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

TEST(FoldersTest, TemporaryFilesOfEndedProcessesAreRemovedAndOthersKept) {
    ScopedTempDir temp;
    const std::string path = temp / "state.json";
    WriteFileAtomically(path, "{}");
    // A process that has ended: its pid is free (until the system hands it out again).
    const pid_t ended = fork();
    if (ended == 0) {
        _exit(0);
    }
    ASSERT_GT(ended, 0);
    // Reaped, so no zombie keeps the pid in use.
    waitpid(ended, nullptr, 0);
    const std::string dead = std::to_string(ended);
    const std::string alive = std::to_string(getpid());
    // With a dead pid of 4321 these are "state.json.tmp-4321-0" and "-17": base name, ".tmp-",
    // pid, "-", decimal counter.
    const std::vector<std::string> removed = {"state.json.tmp-" + dead + "-0",
                                              "state.json.tmp-" + dead + "-17"};
    const std::vector<std::string> kept = {
        "state.json",
        "state.json.tmp-" + alive + "-0",  // a running process may still rename it
        "other.json.tmp-" + dead + "-0",   // another file's
        "state.json.tmp-" + dead,          // not the writer's pattern
        "state.json.tmp-" + dead + "-0x",
        "state.json.tmp-abc-0",
    };
    for (const std::string& name : removed) {
        WriteFileAtomically(temp / name, "left");
    }
    for (const std::string& name : kept) {
        WriteFileAtomically(temp / name, "kept");
    }
    // Only the target's path is given; its siblings are the candidates, matched against that name.
    RemoveStaleTemporaries(path);
    for (const std::string& name : removed) {
        EXPECT_FALSE(fs::exists(temp / name)) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(fs::exists(temp / name)) << name;
    }
}

// Separators and NUL become "_", and an empty, "." or ".." name gains a leading "_", so the result
// can never name the current or parent folder.
TEST(FoldersTest, SafeFileNameYieldsOneHarmlessComponent) {
    const std::pair<std::string, std::string> cases[] = {
        {"Whisker", "Whisker"},
        {"Mouse Driver 2.0", "Mouse Driver 2.0"},
        {"a/b/../c", "a_b_.._c"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"", "_"},
        {".", "_."},
        {"..", "_.."},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(SafeFileName(name), expected) << name;
    }
}

}  // namespace
}  // namespace whisker::platform
