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

namespace {

// Reads until an acknowledgement; `work` keeps the last report read.
bool AwaitAcknowledgement(HidDevice& device, uint8_t* work, size_t length, const LinkTiming& timing,
                          const UnsolicitedSink& unsolicited) {
    for (int attempt = 0; attempt < timing.ack_reads; ++attempt) {
        const int got = device.Read(work, length, timing.ack_read_timeout_ms);
        if (IsAcknowledgement(work, got)) {
            return true;
        }
        if (IsUnsolicitedReport(work, got) && unsolicited) {
            unsolicited(work, static_cast<size_t>(got));
        }
    }
    return false;
}

}  // namespace

bool TransactOn(HidDevice& device, ReportFrame& frame, size_t length, const LinkTiming& timing,
                const UnsolicitedSink& unsolicited) {
    if (!IsValidTransfer(length)) {
        return false;
    }
    WriteChecksum(frame);
    uint8_t work[kFrameSize] = {};
    std::memcpy(work, frame.data(), length);
    if (device.Write(work, length) < 1) {
        return false;
    }
    // Until a report arrives the buffer holds the request, which is what the caller sees
    // when the device never answers.
    std::memcpy(work, frame.data(), length);
    const bool acknowledged = AwaitAcknowledgement(device, work, length, timing, unsolicited);
    std::memcpy(frame.data(), work, length);
    return acknowledged;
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
