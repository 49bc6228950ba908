/*
 * Checks TransactOn, which writes a frame and then reads until the command is acknowledged, and
 * the reason it gives when that does not happen. The reasons are no answer, refused, link down,
 * device gone and write failed. A scripted device replays the replies, and a subclass makes reads
 * fail from a chosen count on to stand for unplugging mid-wait. DescribeFailure must give every
 * reason its own text.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "FakeHidDevice.h"
#include "device_link/Transaction.h"

namespace whisker::link {
namespace {

using test::Reply;

// Unplugged after `reads_before_failure` reads: every later read fails.
class UnpluggedWhileWaiting : public test::ScriptedDevice {
public:
    int reads_before_failure = -1;  // never
    // Once the read count reaches reads_before_failure, every read fails but is still counted, so
    // the test can see that the wait stopped at the first failure.
    int Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        if (reads_before_failure >= 0 && reads >= reads_before_failure) {
            ++reads;
            return -1;
        }
        return ScriptedDevice::Read(buffer, length, timeoutMs);
    }
};

// Builds a receiver link report whose byte 1 carries the link state; 0 stands for down.
std::vector<uint8_t> LinkReport(uint8_t link) {
    std::vector<uint8_t> r(64, 0);
    r[0] = kReceiverLinkReport;
    r[1] = link;
    return r;
}

TEST(TransactFailureTest, TheReadsSayWhyNothingWasAcknowledged) {
    struct Case {
        const char* name;
        std::deque<std::vector<uint8_t>> script;
        TransactFailure expected;
        int reads;
        int reads_before_failure = -1;
    };
    // Cases expecting 50 reads ran until the reads ran out under this timing. A refusal, busy
    // status or link loss does not end the wait, so a later acknowledgement still wins. Once the
    // link drops, that reason stands even if a refusal follows; if the link comes back, it is no
    // answer. Errors for another command are ignored. In the unplugged case, the third read fails
    // and the wait ends there.
    const Case cases[] = {
        {"acknowledged", {Reply(0x12, 0)}, TransactFailure::kNone, 1},
        {"busy, then acknowledged", {Reply(0x12, 1), {}, Reply(0x12, 0)}, TransactFailure::kNone, 3},
        {"busy and nothing more", {Reply(0x12, 1), Reply(0x12, 1)}, TransactFailure::kNoAnswer, 50},
        {"silence", {}, TransactFailure::kNoAnswer, 50},
        {"refused", {Reply(0x12, 0x05)}, TransactFailure::kRefused, 50},
        {"refused, then acknowledged", {Reply(0x12, 0x05), Reply(0x12, 0)}, TransactFailure::kNone, 2},
        {"busy, then refused", {Reply(0x12, 1), Reply(0x12, 0x03)}, TransactFailure::kRefused, 50},
        {"an error for another command", {Reply(0x13, 0x05)}, TransactFailure::kNoAnswer, 50},
        {"link down", {LinkReport(0)}, TransactFailure::kLinkDown, 50},
        {"link down, then refused", {LinkReport(0), Reply(0x12, 0x05)}, TransactFailure::kLinkDown, 50},
        {"link down and back up", {LinkReport(0), LinkReport(1)}, TransactFailure::kNoAnswer, 50},
        {"unplugged while waiting", {{}, Reply(0x12, 1)}, TransactFailure::kDeviceGone, 3, 2},
    };
    LinkTiming timing;
    // A zero read timeout makes timed-out reads return at once, so the runs of 50 reads stay
    // quick.
    timing.ack_read_timeout_ms = 0;
    for (const Case& c : cases) {
        UnpluggedWhileWaiting device;
        device.script = c.script;
        device.reads_before_failure = c.reads_before_failure;
        // The frame's command 0x12 matches the scripted replies, so only they count as its answer.
        ReportFrame frame = MakeFrame(0x12);
        const Outcome sent = TransactOn(device, frame, kCommandTransfer, timing);
        // An Outcome is true exactly when there is no failure.
        EXPECT_EQ(static_cast<bool>(sent), c.expected == TransactFailure::kNone) << c.name;
        EXPECT_EQ(sent.Failure(), c.expected) << c.name << ": " << DescribeFailure(sent.Failure());
        EXPECT_EQ(device.reads, c.reads) << c.name << ": a failed read ends the wait, nothing else does";
    }
}

TEST(TransactFailureTest, NothingSent) {
    test::ScriptedDevice device;
    // A write reporting zero bytes counts as a failed write, and AsError turns it into a device
    // error carrying the DescribeFailure text.
    device.write_result = 0;
    device.script = {Reply(0x12, 0)};
    ReportFrame frame = MakeFrame(0x12);
    const Outcome unwritten = TransactOn(device, frame, kCommandTransfer, LinkTiming{});
    EXPECT_FALSE(unwritten);
    EXPECT_EQ(unwritten.Failure(), TransactFailure::kWriteFailed);
    EXPECT_EQ(unwritten.AsError().Code(), ErrorCode::kDevice);
    EXPECT_EQ(unwritten.AsError().Message(), DescribeFailure(TransactFailure::kWriteFailed));

    device.write_result = -2;
    // With normal writes restored, a transfer length of 64 is still refused as a failed write, and
    // no read is made.
    const Outcome odd = TransactOn(device, frame, 64, LinkTiming{});
    EXPECT_FALSE(odd) << "not a transfer length";
    EXPECT_EQ(odd.Failure(), TransactFailure::kWriteFailed);
    EXPECT_EQ(device.reads, 0);
}

TEST(TransactFailureTest, EveryFailureHasItsOwnText) {
    std::set<std::string> texts;
    // kNone is left out, and every other reason must have non-empty text distinct from the rest.
    for (TransactFailure f :
         {TransactFailure::kNoDevice, TransactFailure::kWriteFailed, TransactFailure::kDeviceGone,
          TransactFailure::kNoAnswer, TransactFailure::kRefused, TransactFailure::kLinkDown}) {
        const std::string text = DescribeFailure(f);
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(texts.insert(text).second) << text;
    }
}

}  // namespace
}  // namespace whisker::link
