// The fake the page models are tested with starts where a page does: a product's store
// with its four profiles and the first one active.
#include <gtest/gtest.h>

#include "support/FakePageServices.h"

namespace whisker::test {
namespace {

TEST(FakePageServicesTest, StartsWithTheProfilesOfANewProductAndRecordsWhatThePageAsks) {
    FakePageServices services;
    ASSERT_NE(services.Store(), nullptr);
    EXPECT_NE(services.State().profile, 0);
    services.answers = {ui::kAnswerAccepted};
    EXPECT_EQ(services.Ask(1, 2, ui::AskButtons::kOkCancel), ui::kAnswerAccepted);
    EXPECT_EQ(services.Ask(1, 2, ui::AskButtons::kOkCancel), ui::kAnswerCancelled);
    services.PostWrite(session::JobRequest::Of(session::kJobWriteReportRate));
    EXPECT_EQ(services.WriteJobs(), std::vector<int>{session::kJobWriteReportRate});
}

}  // namespace
}  // namespace whisker::test
