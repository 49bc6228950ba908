#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device_link/Crc16.h"

// Upgrade-interface reports built by hand, independently of the firmware transfer code, so
// that tests of the simulator's receiving end do not lean on the sender they check.
namespace whisker::test {

using UpgradeBytes = std::vector<uint8_t>;

// A start or end report: command bytes `a` and `b`, the rest 0xFF.
inline UpgradeBytes UpgradeControl(uint8_t a, uint8_t b) {
    UpgradeBytes r(64, 0xFF);
    r[0] = 0x05;
    r[1] = 0x02;
    r[2] = a;
    r[3] = 0x00;
    r[4] = b;
    return r;
}

// A data report with `blocks` blocks numbered from `first`, each 16 image bytes (0xFF past
// the image's end) followed by their CRC-16/MODBUS, low byte first.
inline UpgradeBytes UpgradeData(const UpgradeBytes& image, uint16_t first, int blocks) {
    UpgradeBytes r(64, 0xFF);
    r[0] = 0x05;
    r[1] = 0x02;
    r[2] = static_cast<uint8_t>(20 * blocks);
    r[3] = 0x00;
    for (int b = 0; b < blocks; ++b) {
        uint8_t* block = r.data() + 4 + 20 * b;
        const uint16_t number = static_cast<uint16_t>(first + b);
        block[0] = static_cast<uint8_t>(number & 0xFF);
        block[1] = static_cast<uint8_t>(number >> 8);
        for (std::size_t i = 0; i < 16; ++i) {
            const std::size_t at = 16u * number + i;
            block[2 + i] = at < image.size() ? image[at] : 0xFF;
        }
        const uint16_t crc = link::Crc16Modbus(block, 18);
        block[18] = static_cast<uint8_t>(crc & 0xFF);
        block[19] = static_cast<uint8_t>(crc >> 8);
    }
    return r;
}

}  // namespace whisker::test
