/*
 * Unit tests for the update download folder helpers. They check where the default folder goes
 * (from XDG_CACHE_HOME or HOME) and that it is created owner-only. They check that clearing it
 * removes links without touching their targets, that a folder path which is itself a link is
 * refused by every operation, and that file names are checked and reads are size-capped.
 * ScopedTempDir gives each test a throwaway root, ScopedEnv sets a variable for one block, and the
 * small helpers below write, read and probe files directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/TestSupport.h"
#include "update/UpdateFolder.h"

namespace whisker::update {
namespace {

using test::ScopedEnv;
using test::ScopedTempDir;

// The temporary stream is closed at the end of the statement, so the bytes are on disk before the
// code under test looks at them.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// lstat rather than stat, so a link counts as present even when its target is missing; the
// dangling link below would otherwise look already gone.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(UpdateFolderTest, TheFolderIsPrivateAndUnderTheCacheHome) {
    ScopedTempDir dir;
    {
        ScopedEnv cache("XDG_CACHE_HOME", dir.Path());
        EXPECT_EQ(DefaultDownloadFolder("Whisker"), dir.Path() + "/Whisker/updates/");
        // A slash in the app name becomes an underscore, so the name cannot add a path level.
        EXPECT_EQ(DefaultDownloadFolder("a/b"), dir.Path() + "/a_b/updates/");
    }
    {
        // A relative XDG_CACHE_HOME is ignored and the folder falls back to HOME/.cache.
        ScopedEnv cache("XDG_CACHE_HOME", std::string("relative"));
        ScopedEnv home("HOME", dir.Path());
        EXPECT_EQ(DefaultDownloadFolder("Whisker"), dir.Path() + "/.cache/Whisker/updates/");
    }
    const std::string folder = dir / "cache/Whisker/updates/";
    ASSERT_TRUE(PrepareDownloadFolder(folder));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Only the permission bits are compared; 0700 means only the owner may enter or list the
    // folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Preparing a folder that already exists must still succeed, so callers can prepare before
    // every download.
    EXPECT_TRUE(PrepareDownloadFolder(folder));  // again: it exists
}

TEST(UpdateFolderTest, EmptyingNeverFollowsALink) {
    ScopedTempDir dir;
    const std::string folder = dir / "updates";
    ASSERT_TRUE(PrepareDownloadFolder(folder));
    // Outside the folder: a file and a folder that must survive.
    Write(dir / "victim.txt", "keep me");
    ASSERT_EQ(::mkdir((dir / "outside").c_str(), 0700), 0);
    Write(dir / "outside/inner.txt", "keep me too");
    // Inside: files, a sub-folder, links to both outside things, a dangling link.
    Write(folder + "/firmware-106.zip", "zip");
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0700), 0);
    Write(folder + "/sub/deep.bin", "deep");
    // Each of these three links would lead a link-following delete out of the folder or to a
    // missing target.
    ASSERT_EQ(::symlink((dir / "victim.txt").c_str(), (folder + "/link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (folder + "/link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent", (folder + "/dangling").c_str()), 0);

    // Clearing has to remove the links themselves; following them would delete victim.txt or
    // outside/inner.txt.
    ASSERT_TRUE(ClearDownloadFolder(folder));
    for (const char* name : {"/firmware-106.zip", "/sub", "/link-to-file", "/link-to-folder", "/dangling"}) {
        EXPECT_FALSE(Exists(folder + name)) << name;
    }
    // Only the contents go; the folder itself stays for the next download.
    EXPECT_TRUE(Exists(folder));
    EXPECT_EQ(Read(dir / "victim.txt"), "keep me");
    EXPECT_EQ(Read(dir / "outside/inner.txt"), "keep me too");
    // A folder that does not exist counts as already clear.
    EXPECT_TRUE(ClearDownloadFolder(dir / "missing"));
}

TEST(UpdateFolderTest, AFolderThatIsALinkIsNeverUsed) {
    ScopedTempDir dir;
    ASSERT_EQ(::mkdir((dir / "elsewhere").c_str(), 0700), 0);
    Write(dir / "elsewhere/precious.txt", "keep me");
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "updates").c_str()), 0);

    // The trailing slash would make a plain stat resolve through the link, yet the path must still
    // be refused.
    EXPECT_FALSE(PrepareDownloadFolder(dir / "updates/"));
    EXPECT_FALSE(ClearDownloadFolder(dir / "updates/"));
    EXPECT_FALSE(WriteIntoFolder(dir / "updates/", "package.deb", "x"));
    EXPECT_EQ(Read(dir / "elsewhere/precious.txt"), "keep me");
    EXPECT_FALSE(Exists(dir / "elsewhere/package.deb"));
}

TEST(UpdateFolderTest, FilesAreWrittenWholeAndReadOnlyWhenPlain) {
    ScopedTempDir dir;
    const std::string folder = dir / "updates/";
    ASSERT_TRUE(PrepareDownloadFolder(folder));
    Write(dir / "victim.txt", "keep me");
    ASSERT_EQ(::symlink((dir / "victim.txt").c_str(), (folder + "package.deb").c_str()), 0);
    std::string bytes;
    // A link under the expected name is not read through.
    EXPECT_FALSE(ReadFromFolder(folder, "package.deb", 100, bytes));  // a link is not read

    // A link of the name is replaced, its target untouched.
    ASSERT_TRUE(WriteIntoFolder(folder, "package.deb", "new package"));
    EXPECT_EQ(Read(dir / "victim.txt"), "keep me");
    ASSERT_TRUE(ReadFromFolder(folder, "package.deb", 100, bytes));
    EXPECT_EQ(bytes, "new package");
    // The cap of 5 is below the 11 stored bytes, so the read fails and leaves bytes empty rather
    // than truncated.
    EXPECT_FALSE(ReadFromFolder(folder, "package.deb", 5, bytes));  // over the cap
    EXPECT_TRUE(bytes.empty());

    // Names that are empty, name the folder or its parent, or hold a slash could reach outside the
    // folder and are refused for writing and removal alike.
    for (const char* name : {"", ".", "..", "../escape", "a/b"}) {
        EXPECT_FALSE(WriteIntoFolder(folder, name, "x")) << name;
        EXPECT_FALSE(RemoveFromFolder(folder, name)) << name;
    }
    EXPECT_FALSE(Exists(dir / "escape"));
    EXPECT_TRUE(RemoveFromFolder(folder, "package.deb"));
    // Removing a name that is already gone still succeeds.
    EXPECT_TRUE(RemoveFromFolder(folder, "package.deb"));  // gone already
}

}  // namespace
}  // namespace whisker::update
