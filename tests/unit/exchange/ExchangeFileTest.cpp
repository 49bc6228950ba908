#include "exchange/ExchangeFile.h"

#include <gtest/gtest.h>

namespace whisker::exchange {
namespace {

// An imported profile is named after its file: the last four characters go, whatever
// they are, and never half a character.
TEST(NameFromFileName, DropsTheLastFourCharacters) {
    const struct {
        const char* path;
        const char* name;
    } kCases[] = {
        {"/home/u/game.xml", "game"},
        {"game.txt", "game"},
        {"/a.b/配置 2.xml", "配置 2"},
        {"/x/🎮.xml", "🎮"},
        {"/x/ab🎮🎮🎮🎮", "ab"},
        {"/x/.xml", ""},
        {"/x/ab", ""},
        {"/x/", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(NameFromFileName(c.path), c.name) << c.path;
    }
}

}  // namespace
}  // namespace whisker::exchange
