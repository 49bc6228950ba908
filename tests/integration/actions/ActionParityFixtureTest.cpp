#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include "ActionParityFixture.h"

namespace whisker::test {
namespace {

using ::testing::HasSubstr;
using ActionParityFixtureTest = ActionParityFixture;

// The fixture itself: two worlds left alike compare equal, and a change made in one
// world only is found, in the store (naming the rows) and on the mouse.
TEST_F(ActionParityFixtureTest, FindsWhatOneFrontEndChangedAndTheOtherDidNot) {
    const Snapshot untouched = ThroughPage({}, [](HostPageServices&) {});
    const Snapshot listed = ThroughCli({}, {"get"});
    ExpectSameWorld(listed, untouched);

    const Snapshot changed = ThroughCli({}, {"set", "report-rate", "500"});
    ::testing::TestPartResultArray failures;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        ExpectSameWorld(changed, untouched);
    }
    ASSERT_EQ(failures.size(), 2);
    EXPECT_THAT(failures.GetTestPartResult(0).message(),
                HasSubstr("{\"config_id\":\"5\",\"key\":\"report_rate\""));
    EXPECT_THAT(failures.GetTestPartResult(1).message(), HasSubstr("the mice differ"));
}

}  // namespace
}  // namespace whisker::test
