/*
 * Builds a firmware image from upgrade output reports. Receive checks each report's 64-byte size
 * and header. A start report clears the buffer and the block counter, data reports pass one to
 * three blocks to ReceiveBlocks, and an end report keeps the image's size and SHA-256 and raises
 * the completed flag. Refuse counts every rejection and spoils a transfer that is receiving, so
 * after a bad block only a new start report is accepted.
 */
#include "sim/UpgradeInterface.h"

#include <cstdio>

#include "device_link/Crc16.h"
#include "platform/SodiumLibrary.h"
#include "platform/TraceLog.h"

namespace whisker::sim {

namespace {

constexpr size_t kUpgradeReportSize = 64;
constexpr uint8_t kUpgradeReportId = 0x05;
// A block is a 2-byte little-endian number, 16 data bytes and a 2-byte little-endian CRC, and
// blocks begin at byte 4 of the report.
constexpr size_t kBlockSize = 20;
constexpr size_t kBlockData = 16;
constexpr size_t kFirstBlock = 4;

bool IsStart(const uint8_t* d) {
    return d[2] == 0x02 && d[3] == 0x00 && d[4] == 0x01;
}
bool IsEnd(const uint8_t* d) {
    return d[2] == 0x06 && d[3] == 0x00 && d[4] == 0x02;
}

}  // namespace

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
    const Result<const platform::SodiumLibrary*> loaded = platform::SodiumLibrary::Load();
    if (!loaded) {
        TraceLog(2, "sim: the image's SHA-256 is not kept: %s", loaded.Message().c_str());
        return {};
    }
    const platform::SodiumLibrary* sodium = *loaded;
    unsigned char digest[crypto_hash_sha256_BYTES];
    sodium->hash_sha256(digest, bytes.data(), bytes.size());
    std::string hex;
    char two[3];
    for (unsigned char b : digest) {
        // sizeof two is 3, so each byte becomes two digits plus the terminator; the 32-byte digest
        // gives 64 characters.
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

// A refusal while idle or already spoiled only counts; the state changes only out of kReceiving.
bool UpgradeInterface::Refuse() {
    ++refused_;
    if (state_ == State::kReceiving) {
        state_ = State::kSpoiled;
    }
    return false;
}

bool UpgradeInterface::TakeCompleted() {
    const bool was = completed_;
    completed_ = false;
    return was;
}

bool UpgradeInterface::ReceiveBlocks(const uint8_t* data, int blocks) {
    for (int b = 0; b < blocks; ++b) {
        const uint8_t* block = data + kFirstBlock + kBlockSize * static_cast<size_t>(b);
        const uint16_t number = static_cast<uint16_t>(block[0] | (block[1] << 8));
        const uint16_t crc = static_cast<uint16_t>(block[18] | (block[19] << 8));
        // The CRC covers bytes 0..17, the number and the data. Blocks appended before a failing
        // one stay in image_ until the next start clears it.
        if (number != nextBlock_ || crc != link::Crc16Modbus(block, 18)) {
            return Refuse();
        }
        image_.insert(image_.end(), block + 2, block + 2 + kBlockData);
        ++nextBlock_;
    }
    return true;
}

bool UpgradeInterface::Receive(const uint8_t* data, size_t length) {
    if (length != kUpgradeReportSize || data[0] != kUpgradeReportId || data[1] != 0x02) {
        return Refuse();
    }
    if (IsStart(data)) {
        state_ = State::kReceiving;
        image_.clear();
        nextBlock_ = 0;
        return true;
    }
    // A spoiled transfer also ends here, so its end report is refused.
    if (state_ != State::kReceiving) {
        return Refuse();
    }
    if (IsEnd(data)) {
        state_ = State::kIdle;
        // The size counts whole 16-byte blocks, so it is always a multiple of 16.
        lastImage_ = KeptImage{image_.size(), Sha256Hex(image_)};
        completed_ = true;
        return true;
    }
    const uint8_t size = data[2];
    // Byte 2 is the block bytes in the report: 0x14, 0x28 or 0x3C give 20 / 20 = 1, 40 / 20 = 2 or
    // 60 / 20 = 3 blocks, and three blocks end exactly at byte 4 + 60 = 64.
    if (data[3] != 0 || (size != 0x14 && size != 0x28 && size != 0x3C)) {
        return Refuse();
    }
    return ReceiveBlocks(data, size / 20);
}

}  // namespace whisker::sim
