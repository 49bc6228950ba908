#include "app/TextTable.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "AppFixture.h"
#include "app/Language.h"
#include "platform/IniFile.h"

namespace whisker {
namespace {

class TextTableTest : public test::AppFixture {};

TEST_F(TextTableTest, LooksUpTheCurrentLanguage) {
    WritePack(1033, "1=Settings\n61=Profile\n");
    WritePack(2052, "1=设置\n61=配置\n");

    SetCurrentLanguage(1033);
    EXPECT_EQ(GetText(61), "Profile");
    SetCurrentLanguage(2052);  // takes effect at the next call
    EXPECT_EQ(GetText(61), "配置");
    EXPECT_EQ(GetTextIn(1033, 1), "Settings");

    EXPECT_EQ(GetText(999), "");          // id missing from the pack
    EXPECT_EQ(GetText(61, "OTHER"), "");  // section missing
    SetCurrentLanguage(1041);
    EXPECT_EQ(GetText(61), "Profile");  // no pack for the language: the built-in English
}

TEST_F(TextTableTest, EditedPackTakesEffectAtTheNextCall) {
    WritePack(1033, "5=Old text\n");
    EXPECT_EQ(GetText(5), "Old text");
    // Same size, so only the modification time tells the versions apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WritePack(1033, "5=New text\n");
    EXPECT_EQ(GetText(5), "New text");
}

// Without a usable pack every label would be blank: the English texts built into the
// program (those of the shipped 1033.lan) stand in, and the problem names the pack.
TEST_F(TextTableTest, UnusablePacksFallBackToTheBuiltInEnglishTexts) {
    const std::string pack = ModuleFolder() + "language/2052.lan";
    const std::string shipped = test::ShareDir() + "language/1033.lan";
    const struct {
        const char* name;
        std::function<void()> make;
        std::string says;
    } cases[] = {
        {"missing", [] {}, "'" + pack + "' does not exist"},
        {"empty", [&] { test::WriteFileBytes(pack, ""); }, "'" + pack + "' holds no interface texts"},
        {"truncated UTF-16", [&] { test::WriteFileBytes(pack, std::string("\xFF\xFE\x00", 3)); },
         "holds no interface texts"},
        {"garbage", [&] { test::WriteFileBytes(pack, std::string("\x00\x01\x02\xC3\x28\xFF", 6)); },
         "holds no interface texts"},
        {"a folder", [&] { std::filesystem::create_directories(pack); }, "is a directory"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(pack.c_str(), 0600), 0); }, "is a pipe (FIFO)"},
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", pack); }, "is a device"},
    };
    SetCurrentLanguage(2052);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(ModuleFolder() + "language");
        c.make();
        EXPECT_EQ(GetText(71), platform::IniFile::Load(shipped).Value("LAN", "71"));
        EXPECT_EQ(GetText(71), "Home");
        EXPECT_THAT(LanguagePackProblem(2052), ::testing::HasSubstr(c.says));
        EXPECT_THAT(LanguagePackProblem(2052), ::testing::HasSubstr("the built-in English texts are used"));
        std::filesystem::remove_all(pack);
    }
    WritePack(2052, "71=主页\n");
    EXPECT_EQ(GetText(71), "主页");
    EXPECT_EQ(LanguagePackProblem(2052), "");
}

}  // namespace
}  // namespace whisker
