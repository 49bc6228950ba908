#pragma once

#include <vector>

#include "device_link/ReportFrame.h"

namespace whisker::sim::test {

// A request as the host writes it: `transfer` bytes, checksum in place.
inline std::vector<uint8_t> Request(uint8_t command, uint8_t packet, uint8_t lengthByte,
                                    std::vector<uint8_t> payload = {}, size_t transfer = 33) {
    link::ReportFrame f{};
    f[1] = command;
    f[3] = packet;
    f[4] = lengthByte;
    std::copy(payload.begin(), payload.end(), f.begin() + 5);
    link::WriteChecksum(f);
    return std::vector<uint8_t>(f.begin(), f.begin() + static_cast<long>(transfer));
}

}  // namespace whisker::sim::test
