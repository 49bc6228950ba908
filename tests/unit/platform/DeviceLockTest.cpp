#include "platform/DeviceLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace whisker::platform {
namespace {

std::string ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "whisker-lock-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    return made != nullptr ? std::string(made) : std::string();
}

// The failure says which of the two it was: a holder that stayed (busy) or a file that
// cannot be used, so the command line can tell "try again" from "check the folder".
TEST(DeviceLockTest, AFailedAcquireSaysWhetherTheMouseIsBusyOrTheFileUnusable) {
    const std::string folder = ScratchFolder();
    ASSERT_FALSE(folder.empty());
    const std::string path = DeviceLock::PathFor(folder, "whisker", "real");

    DeviceLock first;
    ASSERT_TRUE(first.Acquire(path, 0, {}));
    DeviceLock second;
    int waits = 0;
    const Status busy = second.Acquire(path, 0, [&waits] { ++waits; });
    EXPECT_FALSE(busy);
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(busy.Code(), ErrorCode::kBusy);
    EXPECT_EQ(busy.Message(), "another Whisker process kept the mouse for longer than 0 s");

    first.Release();
    EXPECT_TRUE(second.Acquire(path, 0, {}));

    DeviceLock nowhere;
    const std::string missing = folder + "/no-such-folder/x.lock";
    const Status unusable = nowhere.Acquire(missing, 0, {});
    EXPECT_EQ(unusable.Code(), ErrorCode::kFile);
    EXPECT_NE(unusable.Message().find(missing), std::string::npos) << unusable.Message();

    second.Release();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace whisker::platform
