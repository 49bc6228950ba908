#include "app/TextTable.h"

#include <thread>

#include "AppFixture.h"
#include "app/Language.h"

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
    EXPECT_EQ(GetText(61), "");  // no pack for the language
}

TEST_F(TextTableTest, EditedPackTakesEffectAtTheNextCall) {
    WritePack(1033, "5=Old text\n");
    EXPECT_EQ(GetText(5), "Old text");
    // Same size, so only the modification time tells the versions apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WritePack(1033, "5=New text\n");
    EXPECT_EQ(GetText(5), "New text");
}

TEST_F(TextTableTest, BrokenPacksGiveEmptyText) {
    const std::string broken[] = {
        "",
        std::string("\xFF\xFE\x00", 3),  // truncated UTF-16
        std::string("\x00\x01\x02\xC3\x28\xFF", 6),
    };
    for (const std::string& bytes : broken) {
        test::WriteFileBytes(ModuleFolder() + "language/1033.lan", bytes);
        EXPECT_EQ(GetText(1), "");
    }
}

}  // namespace
}  // namespace whisker
