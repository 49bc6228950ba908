#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "device_link/HidTransport.h"

// Writing a firmware image through the mouse's upgrade interface: a start report, the
// image in numbered 16-byte blocks (three per report, each with its CRC), an end report.
// The interface takes 64-byte output reports of report number 5.
namespace whisker::commands {

inline constexpr size_t kUpgradeReportSize = 64;
inline constexpr size_t kUpgradeBlockData = 16;
inline constexpr size_t kUpgradeBlocksPerReport = 3;
inline constexpr size_t kUpgradeBytesPerReport = kUpgradeBlockData * kUpgradeBlocksPerReport;
// Blocks are numbered with 16 bits: a larger image would wrap round onto block 0.
inline constexpr size_t kMaxUpgradeImage = 65536 * kUpgradeBlockData;

using UpgradeReport = std::array<uint8_t, kUpgradeReportSize>;

UpgradeReport UpgradeStartReport();
UpgradeReport UpgradeEndReport();
// Every data report of the image in order; the last one carries the rest in 1 to 3 blocks,
// the final block filled with 0xFF past the image's end. None for an image larger than
// kMaxUpgradeImage.
std::vector<UpgradeReport> UpgradeDataReports(const uint8_t* image, size_t size);
// Progress after the full report `sent` (1-based) of an image of `size` bytes.
int UpgradeProgress(size_t sent, size_t size);

// The first interface of the mouse (vid, pid) on the upgrade collection (usage page
// 0xFFEF, usage 0); empty when the mouse offers none now.
std::unique_ptr<link::HidDevice> OpenUpgradeInterface(link::HidTransport& transport, uint16_t vid,
                                                      uint16_t pid);

struct UpgradeTiming {
    int answer_timeout_ms = 1000;       // the read after a write that failed
    std::function<void(int ms)> pause;  // empty: a real sleep
};

class FirmwareUpgrade {
public:
    // `device` may be empty: then every step fails without I/O.
    FirmwareUpgrade(std::unique_ptr<link::HidDevice> device, UpgradeTiming timing);

    bool HasDevice() const { return device_ != nullptr; }
    [[nodiscard]] bool StartUpgrade();
    [[nodiscard]] bool EndUpgrade();
    // Sends every data report; `progress` gets the percentage after each full report.
    // False when a full report could not be delivered (the rest is not sent), and for an
    // empty image or one larger than kMaxUpgradeImage (nothing is sent).
    [[nodiscard]] bool TransferImage(const std::vector<uint8_t>& image,
                                     const std::function<void(int percent)>& progress);
    // Written, or (after a failed write and its repeat) answered within the timeout.
    [[nodiscard]] bool SendUpgradeReport(const UpgradeReport& report);

private:
    void Pause(int ms) const;

    std::unique_ptr<link::HidDevice> device_;
    UpgradeTiming timing_;
};

}  // namespace whisker::commands
