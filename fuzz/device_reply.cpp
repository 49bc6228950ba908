// Feeds arbitrary bytes to the decoding of what a mouse or receiver sends: as the replies a
// fake device gives to one request (acknowledgement search, hand-over of notifications),
// and as notifications on their own (the window's decisions about DPI stage and link).
//
// Input: byte 0 picks the transfer size and the number of reads allowed; then each read is
// one byte (0xFF: the device failed, 0xFE: nothing arrived, else the report's length)
// followed by that many report bytes.

#include "device_link/Notification.h"
#include "device_link/ReportFrame.h"
#include "device_link/Transaction.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using whisker::link::kFrameSize;
using whisker::link::NotificationDecision;
using whisker::link::ReportFrame;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

class ScriptedDevice : public whisker::link::HidDevice {
public:
    ScriptedDevice(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    int Write(const std::uint8_t* data, std::size_t length) override {
        Require(data != nullptr && whisker::link::IsValidTransfer(length));
        written_.assign(data, data + length);
        return static_cast<int>(length);
    }

    // Copies at most `length` bytes, as a HID read does; the rest of a longer report is lost.
    int Read(std::uint8_t* buffer, std::size_t length, int /*timeoutMs*/) override {
        Require(buffer != nullptr && length <= kFrameSize);
        if (pos_ >= size_) {
            return 0;
        }
        const std::uint8_t head = data_[pos_++];
        if (head == 0xFF) {
            return -1;
        }
        if (head == 0xFE) {
            return 0;
        }
        const std::size_t available = std::min<std::size_t>(head, size_ - pos_);
        const std::size_t copied = std::min(available, length);
        std::memcpy(buffer, data_ + pos_, copied);
        pos_ += available;
        reads_.emplace_back(buffer, buffer + copied);
        return static_cast<int>(copied);
    }

    const std::vector<std::uint8_t>& Written() const { return written_; }
    const std::vector<std::vector<std::uint8_t>>& Reads() const { return reads_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::vector<std::uint8_t> written_;
    std::vector<std::vector<std::uint8_t>> reads_;
};

bool Acknowledges(const std::vector<std::uint8_t>& report) {
    return report.size() >= 2 && report[1] == 0 && report[0] != whisker::link::kReceiverLinkReport &&
           report[0] != whisker::link::kDpiStageReport;
}

bool IsNotification(const std::vector<std::uint8_t>& report) {
    return !report.empty() &&
           (report[0] == whisker::link::kReceiverLinkReport || report[0] == whisker::link::kDpiStageReport);
}

void CheckDecision(const ReportFrame& report, whisker::link::RememberedStage& remembered) {
    const whisker::link::RememberedStage before = remembered;
    const NotificationDecision d = whisker::link::DecideNotification(report, remembered);
    using Kind = NotificationDecision::Kind;
    switch (report[0]) {
        case whisker::link::kDpiStageReport:
            Require(d.kind == Kind::kDpiStage && !d.battery);
            Require(remembered.count == (report[1] & 0x0F) && remembered.index == (report[1] >> 4));
            Require(d.new_count.has_value() == (before.count != remembered.count));
            Require(d.new_index.has_value() == (before.index != remembered.index));
            Require(!d.new_count || *d.new_count == remembered.count);
            Require(!d.new_index || *d.new_index == remembered.index);
            break;
        case whisker::link::kReceiverLinkReport:
            Require(d.kind == (report[1] == 1 ? Kind::kLinkUp : Kind::kLinkDown));
            Require(!d.new_count && !d.new_index);
            Require(before.count == remembered.count && before.index == remembered.index);
            Require(d.battery.has_value() == (report[2] != 0));
            Require(!d.battery || (d.battery->level == report[2] && d.battery->status == report[3] &&
                                   d.battery->link == report[1]));
            break;
        default:
            Require(d.kind == Kind::kNone && !d.new_count && !d.new_index && !d.battery);
            Require(before.count == remembered.count && before.index == remembered.index);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t transfer =
        (data[0] & 1) ? whisker::link::kLongTransfer : whisker::link::kCommandTransfer;
    whisker::link::LinkTiming timing;
    timing.ack_reads = 1 + (data[0] >> 1) % 16;
    timing.ack_read_timeout_ms = 0;
    timing.pause = [](int) {};

    ReportFrame frame = whisker::link::MakeFrame(0x13, 0);
    frame[whisker::link::kReqPayload] = 0x5A;
    whisker::link::WriteChecksum(frame);
    const ReportFrame request = frame;

    ScriptedDevice device(data + 1, size - 1);
    std::vector<std::vector<std::uint8_t>> handed;
    const bool acknowledged = whisker::link::TransactOn(
        device, frame, transfer, timing, [&handed](const std::uint8_t* report, std::size_t length) {
            Require(report != nullptr && length >= 1 && length <= kFrameSize);
            handed.emplace_back(report, report + length);
        });

    // The request went out unchanged.
    Require(device.Written().size() == transfer);
    Require(std::equal(device.Written().begin(), device.Written().end(), request.begin()));
    // Exactly the notifications among the reads were handed over, in order, and the
    // acknowledgement (if any) is the last report read.
    const auto& reads = device.Reads();
    std::vector<std::vector<std::uint8_t>> notifications;
    for (const auto& r : reads) {
        if (IsNotification(r)) {
            notifications.push_back(r);
        }
    }
    // A short report keeps the bytes of what the buffer held before in the rest of the
    // frame; only the bytes it delivered count.
    Require(handed.size() == notifications.size());
    for (std::size_t i = 0; i < handed.size(); ++i) {
        Require(std::equal(notifications[i].begin(), notifications[i].end(), handed[i].begin()));
    }
    Require(acknowledged == (!reads.empty() && Acknowledges(reads.back()) &&
                             std::none_of(reads.begin(), reads.end() - 1, Acknowledges)));
    if (acknowledged) {
        Require(std::equal(reads.back().begin(), reads.back().end(), frame.begin()));
    }
    // Beyond the transfer the frame is what it was.
    Require(std::equal(frame.begin() + static_cast<std::ptrdiff_t>(transfer), frame.end(),
                       request.begin() + static_cast<std::ptrdiff_t>(transfer)));

    // The same bytes as a stream of notifications.
    whisker::link::RememberedStage remembered;
    for (std::size_t offset = 0; offset < size; offset += kFrameSize) {
        ReportFrame report{};
        std::memcpy(report.data(), data + offset, std::min(kFrameSize, size - offset));
        CheckDecision(report, remembered);
    }
    return 0;
}
