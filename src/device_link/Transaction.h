#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "device_link/HidTransport.h"
#include "device_link/LinkTiming.h"
#include "device_link/ReportFrame.h"
#include "platform/Error.h"

// One request and its acknowledgement on an opened interface. The device manager picks
// the interface; these functions only talk to it.
namespace whisker::link {

// Reports the mouse or receiver sends unasked. They may arrive while a command waits for
// its acknowledgement and are handed here instead of being mistaken for it.
using UnsolicitedSink = std::function<void(const uint8_t* report, size_t length)>;

// Why a command was not acknowledged, for the user and the trace.
enum class TransactFailure {
    kNone,         // acknowledged
    kNoDevice,     // no device to send it to (manager closed, nothing of the selected type); nothing sent
    kWriteFailed,  // the request could not be sent (or its length is not a transfer length)
    kDeviceGone,   // a read failed after the request went out: the device went away meanwhile
    kNoAnswer,     // nothing acknowledged it within the reads
    kRefused,      // it was answered with an error status, and no acknowledgement followed
    kLinkDown,     // the receiver reported its link to the mouse down, and it did not come back
};

// Short user-facing text: "the mouse did not answer", ...
const char* DescribeFailure(TransactFailure failure);

// Whether a command was acknowledged and, when it was not, why: true on success, so
// `if (!TransactOn(...))` reads as a plain check. The reason stays typed because the
// device session branches on it; AsError gives it to callers that only pass it up.
class [[nodiscard]] Outcome {
public:
    Outcome(TransactFailure failure = TransactFailure::kNone)  // NOLINT(google-explicit-constructor)
        : failure_(failure) {}
    explicit operator bool() const { return failure_ == TransactFailure::kNone; }
    TransactFailure Failure() const { return failure_; }
    // kDevice with DescribeFailure's text; no failure when acknowledged.
    Error AsError() const;

private:
    TransactFailure failure_;
};

// The status a device gives while it is still working on a command: not an answer yet.
inline constexpr uint8_t kReplyStatusBusy = 0x01;

// True when a report read while waiting for an acknowledgement is one: at least the
// command echo and the status byte, status 0, and not a notification (a receiver's
// "link down" report carries 0 in the status position).
bool IsAcknowledgement(const uint8_t* report, int length);
bool IsUnsolicitedReport(const uint8_t* report, int length);

// Writes the checksum, sends `length` bytes of the frame and reads until an
// acknowledgement, `timing.ack_reads` reads, or a failed read (the device is gone: more
// reads cannot help). The frame then holds the last report read, or the request itself
// when nothing was read. A failed write leaves the frame as it was apart from its
// checksum.
Outcome TransactOn(HidDevice& device, ReportFrame& frame, size_t length, const LinkTiming& timing,
                   const UnsolicitedSink& unsolicited = {});

// The device-information request (0x10) on one interface; the reply lands in `info`.
bool QueryDeviceInfoOn(HidDevice& device, ReportFrame& info, const LinkTiming& timing);

// QueryDeviceInfoOn, and once more after the retry pause when the first one fails.
bool QueryDeviceInfoWithRetry(HidDevice& device, ReportFrame& info, const LinkTiming& timing);

inline constexpr uint8_t kCommandDeviceInfo = 0x10;

}  // namespace whisker::link
