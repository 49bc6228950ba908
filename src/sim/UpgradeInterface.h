#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The receiving end of a firmware transfer on the mouse's upgrade interface: a start
// report, data reports of up to three numbered 16-byte blocks each checked by its CRC, and
// an end report. A block out of sequence or with a bad CRC spoils the transfer: the rest
// of it, the end report included, is refused until the next start.
namespace whisker::sim {

struct KeptImage {
    size_t size = 0;         // whole blocks, so the last one's 0xFF filling is counted
    std::string sha256_hex;  // of those bytes; empty when libsodium could not be loaded
};

class UpgradeInterface {
public:
    // One output report as written (report number 5 first). False when refused; the
    // transport then fails the write.
    bool Receive(const uint8_t* data, size_t length);

    const std::optional<KeptImage>& LastImage() const { return lastImage_; }
    void SetLastImage(std::optional<KeptImage> image) { lastImage_ = std::move(image); }
    int RefusedReports() const { return refused_; }
    // True once after each end report that completed a transfer.
    bool TakeCompleted();

private:
    enum class State { kIdle, kReceiving, kSpoiled };

    bool Refuse();
    bool ReceiveBlocks(const uint8_t* data, int blocks);

    State state_ = State::kIdle;
    std::vector<uint8_t> image_;
    uint16_t nextBlock_ = 0;
    std::optional<KeptImage> lastImage_;
    int refused_ = 0;
    bool completed_ = false;
};

// 64 lower-case hexadecimal digits; empty when libsodium could not be loaded.
std::string Sha256Hex(const std::vector<uint8_t>& bytes);

}  // namespace whisker::sim
