#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CliFixture.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

// What whiskerctl does when the files around it are not what they should be: the
// installation's own files, the preferences file, the simulator's state file.
namespace whisker::test {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

class CliInstallationTest : public CliFixture {
protected:
    // A private copy of the installation's files, used from now on.
    std::string CopyInstallation() {
        const std::string copy = dir / "installation";
        fs::copy(ShareDir(), copy, fs::copy_options::recursive);
        platform::SetModuleFolderOverride(copy + "/");
        return copy + "/";
    }

    std::string RegistryPath() const { return home.ConfigHome() + "/Whisker/registry.ini"; }

    std::vector<std::string> Databases() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(home.DataHome() + "/Whisker Files/db")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

// A preferences file that is there but cannot be read holds the product the user chose:
// going on without it would open another product's settings database.
TEST_F(CliInstallationTest, APreferencesFileThatCannotBeReadStopsTheCommand) {
    ASSERT_EQ(Run({"--product", kCliM2, "set", "dpi", "800"}).code, 0);
    const std::vector<std::string> databases = Databases();
    const std::string registry = RegistryPath();
    const std::string kept = dir / "registry.kept";
    const struct {
        const char* name;
        std::function<void()> make;
        std::string says;
        bool rootReadsIt;
    } cases[] = {
        {"a folder", [&] { fs::create_directory(registry); }, "is a directory, not a file", false},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(registry.c_str(), 0600), 0); }, "is a pipe (FIFO)", false},
        {"unreadable by its owner",
         [&] {
             fs::copy_file(kept, registry);
             fs::permissions(registry, fs::perms::none);
         },
         "cannot be read (check its permissions)", true},
    };
    fs::rename(registry, kept);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        if (c.rootReadsIt && geteuid() == 0) {
            fs::remove_all(registry);
            continue;  // root reads it all the same
        }
        const std::string mouse = ReadFileBytes(state);
        const Result r = Run({"macro", "list"});
        fs::permissions(registry, fs::perms::owner_all);
        fs::remove_all(registry);
        EXPECT_EQ(r.code, commandline::kExitStore) << r.err;
        EXPECT_THAT(r.err, HasSubstr("the preferences file '" + registry + "' " + c.says));
        EXPECT_EQ(Databases(), databases) << "no other product's database was opened";
        EXPECT_EQ(ReadFileBytes(state), mouse);
    }
    fs::rename(kept, registry);
    const Result r = Run({"info"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Whisker M2")) << "the stored product choice is still there";
}

TEST_F(CliInstallationTest, AMissingOrBrokenMouseDescriptionOrCatalogueIsADamagedInstallation) {
    const std::string installation = CopyInstallation();
    const std::string description = installation + "device/whisker_m1.xml";
    const std::string catalogue = installation + "config.xml";
    const std::string shippedDescription = ReadFileBytes(description);
    const std::string shippedCatalogue = ReadFileBytes(catalogue);
    const struct {
        const char* name;
        std::function<void()> damage;
        std::string says;
    } cases[] = {
        {"description missing", [&] { fs::remove(description); },
         "the mouse description '" + description + "' does not exist"},
        {"description garbage", [&] { WriteFileBytes(description, "garbage"); },
         "the mouse description '" + description + "' is not a valid mouse description"},
        {"catalogue garbage", [&] { WriteFileBytes(catalogue, "<config"); },
         "the product catalogue '" + catalogue + "' is not a valid product catalogue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        const Result r = Run({"button", "list"});
        WriteFileBytes(description, shippedDescription);
        WriteFileBytes(catalogue, shippedCatalogue);
        EXPECT_EQ(r.code, commandline::kExitInstallation) << r.err;
        EXPECT_THAT(r.err, HasSubstr("the installation is damaged: " + c.says));
        EXPECT_FALSE(fs::exists(state)) << "no mouse was opened";
    }
    EXPECT_EQ(Run({"button", "list"}).code, 0);
}

// The English texts built into the program stand in for a missing language pack, and the
// user is told once.
TEST_F(CliInstallationTest, AMissingLanguagePackGivesTheBuiltInEnglishTextsAndOneNotice) {
    const std::string installation = CopyInstallation();
    const platform::IniFile english = platform::IniFile::Load(installation + "language/1033.lan");
    const std::string locked = english.Value("LAN", "177") + ": " + english.Value("LAN", "175");
    ASSERT_NE(locked, ": ");
    fs::remove_all(installation + "language");

    const Result r = Run({"button", "set", "0", "key", "A"});
    EXPECT_EQ(r.code, commandline::kExitUsage);
    EXPECT_THAT(r.err, HasSubstr("whiskerctl: " + locked + "\n"));
    const std::string notice = "the language pack '" + installation +
                               "language/1033.lan' does not exist; the built-in English texts are used";
    EXPECT_THAT(r.err, HasSubstr(notice));
    EXPECT_EQ(r.err.find(notice), r.err.rfind(notice)) << "told once";

    const Result listed = Run({"button", "list"});
    EXPECT_EQ(listed.code, 0);
    EXPECT_THAT(listed.out, HasSubstr(english.Value("LAN", "106")));  // "Left Button"
}

// A state file that cannot be written would start the next run from the old state: the
// command says so and fails as a store would.
TEST_F(CliInstallationTest, AStateFileThatCannotBeWrittenIsAStoreFailure) {
    fs::create_directory(dir / "states");
    state = dir / "states/sim.json";
    ASSERT_EQ(Run({"set", "report-rate", "500Hz"}).code, 0);
    const std::string away = dir / "states-away";
    const Result r = Run({"set", "report-rate", "1000Hz"},
                         [&](commandline::CliContext&) { fs::rename(dir / "states", away); });
    fs::rename(away, dir / "states");
    EXPECT_EQ(r.code, commandline::kExitStore) << r.err;
    const std::string told = "the simulator's state could not be written to " + state;
    EXPECT_THAT(r.err, HasSubstr(told));
    EXPECT_EQ(r.err.find(told), r.err.rfind(told)) << "told once";
    EXPECT_EQ(Dump()["report_rate"], 2) << "the simulated mouse kept its old rate";
}

// A preference that cannot be stored is a store failure, with the file named.
TEST_F(CliInstallationTest, APreferenceThatCannotBeStoredIsAStoreFailure) {
    ASSERT_EQ(Run({"info"}).code, 0);
    // Readable, but one more value would make it larger than it may be. The section is
    // written the way the file is, so that a rewrite keeps its size.
    const std::string written = ReadFileBytes(RegistryPath());
    const std::string section = "\n[filler]\nfiller=";
    const std::size_t filler = platform::Registry::kMaxFileBytes - 5 - written.size() - section.size() - 1;
    WriteFileBytes(RegistryPath(), written + section + std::string(filler, 'x') + "\n");
    const Result r = Run({"config", "apply-on-connect", "off"});
    EXPECT_EQ(r.code, commandline::kExitStore) << r.err;
    EXPECT_THAT(r.err, HasSubstr("the preferences file '" + RegistryPath() + "' could not be written"));
    EXPECT_THAT(Run({"config", "apply-on-connect"}).out, HasSubstr("apply-on-connect: on"));
}

}  // namespace
}  // namespace whisker::test
