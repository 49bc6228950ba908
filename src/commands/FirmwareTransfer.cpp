/*
 * Builds and sends the reports of a firmware upgrade. A header report starts the upgrade, the
 * image is cut into data reports of numbered 16-byte blocks each closed by a Modbus CRC16, and a
 * second header report ends it. FirmwareUpgrade owns the opened upgrade interface and sends each
 * report, repeating it once and waiting for an answer when the first write is refused. It pauses
 * after the first two data reports and reports progress. StartUpgrade, TransferImage and
 * EndUpgrade each send their part; the class keeps no record of which has run.
 */
#include "commands/FirmwareTransfer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "device_link/Crc16.h"
#include "platform/TraceLog.h"

namespace whisker::commands {

namespace {

constexpr uint8_t kUpgradeReportId = 0x05;
constexpr size_t kBlockSize = 20;  // number, 16 data bytes, CRC
// Offset of the first block: block slot s starts at byte 4 + 20 * s.
constexpr size_t kFirstBlock = 4;
constexpr uint16_t kUpgradeUsagePage = 0xFFEF;
constexpr uint16_t kUpgradeUsage = 0x0000;
// The firmware needs a moment after the first two reports to erase its flash.
constexpr size_t kReportsWithPause = 2;
constexpr int kPauseAfterEarlyReport = 10;
constexpr int kPauseBeforeRepeat = 3;
constexpr int kPauseBeforeAnswer = 5;

// Every byte past the header is 0xFF, so block space a data report leaves unused stays 0xFF. For
// data reports b2 carries 20 bytes per block.
UpgradeReport HeaderReport(uint8_t b2, uint8_t b4) {
    UpgradeReport r;
    r.fill(0xFF);
    r[0] = kUpgradeReportId;
    r[1] = 0x02;
    r[2] = b2;
    r[3] = 0x00;
    r[4] = b4;
    return r;
}

// The block number and CRC are stored low byte first. The CRC covers the first 18 bytes, the
// number plus the padded data. With count 5, the last 11 data bytes stay 0xFF padding.
void PutBlock(UpgradeReport& report, size_t slot, uint16_t number, const uint8_t* data, size_t count) {
    uint8_t* block = report.data() + kFirstBlock + kBlockSize * slot;
    block[0] = static_cast<uint8_t>(number & 0xFF);
    block[1] = static_cast<uint8_t>(number >> 8);
    std::fill(block + 2, block + 2 + kUpgradeBlockData, 0xFF);
    std::copy(data, data + count, block + 2);
    const uint16_t crc = link::Crc16Modbus(block, 18);
    block[18] = static_cast<uint8_t>(crc & 0xFF);
    block[19] = static_cast<uint8_t>(crc >> 8);
}

}  // namespace

UpgradeReport UpgradeStartReport() {
    return HeaderReport(0x02, 0x01);
}

UpgradeReport UpgradeEndReport() {
    return HeaderReport(0x06, 0x02);
}

// An image larger than kMaxUpgradeImage gives no reports. Block numbers run on across reports.
// Example: a final remainder of 20 bytes becomes 2 blocks with b2 = 40, and the second block
// carries 4 bytes.
std::vector<UpgradeReport> UpgradeDataReports(const uint8_t* image, size_t size) {
    std::vector<UpgradeReport> reports;
    if (size > kMaxUpgradeImage) {
        return reports;
    }
    uint16_t block = 0;
    for (size_t offset = 0; offset < size; offset += kUpgradeBytesPerReport) {
        const size_t remaining = std::min(size - offset, kUpgradeBytesPerReport);
        const size_t blocks = (remaining + kUpgradeBlockData - 1) / kUpgradeBlockData;
        UpgradeReport r = HeaderReport(static_cast<uint8_t>(20 * blocks), 0xFF);
        for (size_t b = 0; b < blocks; ++b) {
            const size_t start = b * kUpgradeBlockData;
            PutBlock(r, b, block++, image + offset + start, std::min(kUpgradeBlockData, remaining - start));
        }
        reports.push_back(r);
    }
    return reports;
}

// Counts only full reports. With 4 full reports, sending 1 gives 10 + 90 / 4 = 32, and sending all
// 4 gives 100. An image shorter than one report reads 100 at once.
int UpgradeProgress(size_t sent, size_t size) {
    const size_t fullReports = size / kUpgradeBytesPerReport;
    return fullReports == 0 ? 100 : static_cast<int>(10 + (90 * sent) / fullReports);
}

// Opens the first enumerated interface that matches the ids and the vendor usage page and usage;
// returns nullptr when none matches.
std::unique_ptr<link::HidDevice> OpenUpgradeInterface(link::HidTransport& transport, uint16_t vid,
                                                      uint16_t pid) {
    for (const link::HidDeviceInfo& d : transport.Enumerate()) {
        if (d.vid == vid && d.pid == pid && d.usage_page == kUpgradeUsagePage && d.usage == kUpgradeUsage) {
            return transport.Open(d.path);
        }
    }
    return nullptr;
}

FirmwareUpgrade::FirmwareUpgrade(std::unique_ptr<link::HidDevice> device, UpgradeTiming timing)
    : device_(std::move(device)), timing_(std::move(timing)) {}

// A pause hook given in the timing replaces the real sleep.
void FirmwareUpgrade::Pause(int ms) const {
    if (timing_.pause) {
        timing_.pause(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// A refused first write is followed by a 3 ms pause, a second write whose result is ignored, and a
// 5 ms pause. Success then depends only on some answer arriving within the timeout.
bool FirmwareUpgrade::SendUpgradeReport(const UpgradeReport& report) {
    if (!device_) {
        return false;
    }
    if (device_->Write(report.data(), report.size()) >= 1) {
        return true;
    }
    // A busy bootloader refuses the write; it answers once it has taken the repeat.
    Pause(kPauseBeforeRepeat);
    (void)device_->Write(report.data(), report.size());
    Pause(kPauseBeforeAnswer);
    uint8_t answer[kUpgradeReportSize] = {};
    return device_->Read(answer, sizeof answer, timing_.answer_timeout_ms) > 0;
}

bool FirmwareUpgrade::StartUpgrade() {
    return SendUpgradeReport(UpgradeStartReport());
}

bool FirmwareUpgrade::EndUpgrade() {
    return SendUpgradeReport(UpgradeEndReport());
}

// Only full reports are checked, paused after and counted for progress. An image shorter than one
// report sends only its short report, with no progress call.
bool FirmwareUpgrade::TransferImage(const std::vector<uint8_t>& image,
                                    const std::function<void(int)>& progress) {
    if (image.empty() || image.size() > kMaxUpgradeImage || !device_) {
        return false;
    }
    const std::vector<UpgradeReport> reports = UpgradeDataReports(image.data(), image.size());
    const size_t fullReports = image.size() / kUpgradeBytesPerReport;
    for (size_t i = 0; i < fullReports; ++i) {
        if (!SendUpgradeReport(reports[i])) {
            // Reports are numbered from 1, and the total includes the short last report.
            TraceLog(2, "firmware transfer stopped at report %d of %d", static_cast<int>(i + 1),
                     static_cast<int>(reports.size()));
            return false;
        }
        if (i < kReportsWithPause) {
            Pause(kPauseAfterEarlyReport);
        }
        if (progress) {
            progress(UpgradeProgress(i + 1, image.size()));
        }
    }
    if (reports.size() > fullReports) {
        // The short last report is not checked: the end report settles the transfer.
        (void)SendUpgradeReport(reports.back());
    }
    return true;
}

}  // namespace whisker::commands
