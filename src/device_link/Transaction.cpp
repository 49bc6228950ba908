#include "device_link/Transaction.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace whisker::link {

void LinkTiming::Pause(int ms) const {
    if (ms <= 0) {
        return;
    }
    if (pause) {
        pause(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

bool IsUnsolicitedReport(const uint8_t* report, int length) {
    return length >= 1 && (report[0] == kReceiverLinkReport || report[0] == kDpiStageReport);
}

bool IsAcknowledgement(const uint8_t* report, int length) {
    // A one-byte report leaves the status position holding whatever was there before.
    return length >= 2 && report[kRepStatus] == 0 && !IsUnsolicitedReport(report, length);
}

const char* DescribeFailure(TransactFailure failure) {
    switch (failure) {
        case TransactFailure::kNone:
            return "the mouse acknowledged the command";
        case TransactFailure::kNoDevice:
            return "no mouse is connected";
        case TransactFailure::kWriteFailed:
            return "the command could not be sent to the mouse";
        case TransactFailure::kDeviceGone:
            return "the mouse was unplugged";
        case TransactFailure::kNoAnswer:
            return "the mouse did not answer";
        case TransactFailure::kRefused:
            return "the mouse refused the command";
        case TransactFailure::kLinkDown:
            return "the receiver lost its link to the mouse";
    }
    return "the command failed";
}

namespace {

// What the reports read while waiting said, to name the failure when no acknowledgement
// comes. A refusal or a dropped link does not end the wait: the device may still answer
// (a busy mouse, a link that comes back), and the reads are bounded anyway.
class ReplyWatch {
public:
    explicit ReplyWatch(uint8_t command) : command_(command) {}

    void See(const uint8_t* report, int got) {
        if (got < 2) {
            return;  // no status byte
        }
        if (report[0] == kReceiverLinkReport) {
            linkDown_ = report[1] != 1;  // the latest link report is the link's state
        } else if (!IsUnsolicitedReport(report, got) && report[kRepCommand] == command_ &&
                   report[kRepStatus] != 0 && report[kRepStatus] != kReplyStatusBusy) {
            refused_ = true;
        }
    }

    TransactFailure Verdict() const {
        if (linkDown_) {
            return TransactFailure::kLinkDown;
        }
        return refused_ ? TransactFailure::kRefused : TransactFailure::kNoAnswer;
    }

private:
    uint8_t command_;
    bool refused_ = false;
    bool linkDown_ = false;
};

// Reads until an acknowledgement; `work` keeps the last report read.
TransactFailure AwaitAcknowledgement(HidDevice& device, uint8_t* work, size_t length,
                                     const LinkTiming& timing, const UnsolicitedSink& unsolicited) {
    ReplyWatch watch(work[kReqCommand]);
    for (int attempt = 0; attempt < timing.ack_reads; ++attempt) {
        const int got = device.Read(work, length, timing.ack_read_timeout_ms);
        if (got < 0) {
            return TransactFailure::kDeviceGone;
        }
        if (IsAcknowledgement(work, got)) {
            return TransactFailure::kNone;
        }
        watch.See(work, got);
        if (IsUnsolicitedReport(work, got) && unsolicited) {
            unsolicited(work, static_cast<size_t>(got));
        }
    }
    return watch.Verdict();
}

TransactFailure Exchange(HidDevice& device, ReportFrame& frame, size_t length, const LinkTiming& timing,
                         const UnsolicitedSink& unsolicited) {
    if (!IsValidTransfer(length)) {
        return TransactFailure::kWriteFailed;
    }
    WriteChecksum(frame);
    uint8_t work[kFrameSize] = {};
    std::memcpy(work, frame.data(), length);
    if (device.Write(work, length) < 1) {
        return TransactFailure::kWriteFailed;
    }
    // Until a report arrives the buffer holds the request, which is what the caller sees
    // when the device never answers.
    std::memcpy(work, frame.data(), length);
    const TransactFailure failure = AwaitAcknowledgement(device, work, length, timing, unsolicited);
    std::memcpy(frame.data(), work, length);
    return failure;
}

}  // namespace

Error Outcome::AsError() const {
    return failure_ == TransactFailure::kNone ? Error()
                                              : Error(ErrorCode::kDevice, DescribeFailure(failure_));
}

Outcome TransactOn(HidDevice& device, ReportFrame& frame, size_t length, const LinkTiming& timing,
                   const UnsolicitedSink& unsolicited) {
    return Exchange(device, frame, length, timing, unsolicited);
}

bool QueryDeviceInfoOn(HidDevice& device, ReportFrame& info, const LinkTiming& timing) {
    info.fill(0);
    info[kReqCommand] = kCommandDeviceInfo;  // zero payload: checksum 0
    if (device.Write(info.data(), kCommandTransfer) <= 0) {
        return false;
    }
    for (int attempt = 0; attempt < timing.ack_reads; ++attempt) {
        const int got = device.Read(info.data(), kCommandTransfer, timing.ack_read_timeout_ms);
        if (IsAcknowledgement(info.data(), got)) {
            return true;
        }
    }
    return false;
}

bool QueryDeviceInfoWithRetry(HidDevice& device, ReportFrame& info, const LinkTiming& timing) {
    if (QueryDeviceInfoOn(device, info, timing)) {
        return true;
    }
    timing.Pause(timing.info_retry_pause_ms);
    return QueryDeviceInfoOn(device, info, timing);
}

}  // namespace whisker::link
