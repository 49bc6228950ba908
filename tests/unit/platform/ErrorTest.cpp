/*
 * Checks that Error, Status and Result<T> carry a code and a message, and that Prefix puts context
 * in front of a failure's message as it passes outward through layers. Success converts to true
 * and keeps an empty message whatever is prefixed, and a failure keeps its code through every
 * prefix.
 */
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace whisker {
namespace {

// One error, the contexts prefixed to it, and the truth value and message expected afterwards.
struct PrefixCase {
    Error error;
    std::vector<std::string> contexts;  // applied in order: the innermost layer first
    bool failed;
    std::string message;
};

TEST(ErrorTest, PrefixPutsEachLayerInFrontOnlyOfAFailure) {
    // An empty message gives just the context with no colon, and an empty context leaves the
    // message as it was.
    const std::vector<PrefixCase> cases = {
        {Error(ErrorCode::kStore, "disk full"), {"settings store"}, true, "settings store: disk full"},
        {Error(ErrorCode::kStore, "disk full"),
         {"settings store", "Profile \"Game\""},
         true,
         "Profile \"Game\": settings store: disk full"},
        {Error(ErrorCode::kFile, ""), {"reading a.zip"}, true, "reading a.zip"},
        {Error(ErrorCode::kFile, "gone"), {""}, true, "gone"},
        // Success stays success: no context turns it into a message.
        {Error(), {"settings store"}, false, ""},
    };
    for (const PrefixCase& c : cases) {
        // A copy, so c.error still holds the original code for the check below.
        Error e = c.error;
        for (const std::string& context : c.contexts) {
            e.Prefix(context);
        }
        EXPECT_EQ(static_cast<bool>(e), c.failed) << c.message;
        EXPECT_EQ(e.Message(), c.message);
        EXPECT_EQ(e.Code(), c.error.Code());
    }
}

TEST(ErrorTest, StatusAndResultAreTrueOnSuccessAndCarryTheFailure) {
    const Status ok;
    EXPECT_TRUE(ok);
    EXPECT_EQ(ok.Code(), ErrorCode::kNone);

    // A Status built from an Error is a failure with that code; Prefix joins the context to the
    // message with ": ".
    Status failed = Error(ErrorCode::kDevice, "the mouse did not answer");
    failed.Prefix("setting the report rate");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.Code(), ErrorCode::kDevice);
    EXPECT_EQ(failed.Message(), "setting the report rate: the mouse did not answer");

    // A Result built from a value is true and dereferences to it, and AsStatus gives a success.
    Result<int> value = 7;
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 7);
    EXPECT_TRUE(value.AsStatus());

    Result<std::string> missing = Error(ErrorCode::kNotFound, "no such macro");
    missing.Prefix("macro 3");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Message(), "macro 3: no such macro");
    EXPECT_EQ(missing.AsStatus().Code(), ErrorCode::kNotFound);
}

}  // namespace
}  // namespace whisker
