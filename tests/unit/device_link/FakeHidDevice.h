#pragma once

#include <cstring>
#include <deque>
#include <vector>

#include "device_link/HidTransport.h"

namespace whisker::link::test {

// A device that plays back a script of read results: a report, or a timeout (empty
// entry). Reads beyond the script time out. Every write is kept.
class ScriptedDevice : public HidDevice {
public:
    std::deque<std::vector<uint8_t>> script;
    std::vector<std::vector<uint8_t>> writes;
    int write_result = -2;  // -2: the length written
    int reads = 0;
    bool failed = false;  // unplugged: reads and writes fail

    int Write(const uint8_t* data, size_t length) override {
        writes.emplace_back(data, data + length);
        if (failed) {
            return -1;
        }
        return write_result == -2 ? static_cast<int>(length) : write_result;
    }

    int Read(uint8_t* buffer, size_t length, int /*timeoutMs*/) override {
        ++reads;
        if (failed) {
            return -1;
        }
        if (script.empty()) {
            return 0;
        }
        std::vector<uint8_t> report = script.front();
        script.pop_front();
        if (report.empty()) {
            return 0;  // this read times out
        }
        const size_t n = std::min(length, report.size());
        std::memcpy(buffer, report.data(), n);
        return static_cast<int>(n);
    }
};

inline std::vector<uint8_t> Reply(uint8_t command, uint8_t status, std::vector<uint8_t> data = {}) {
    std::vector<uint8_t> r(64, 0);
    r[0] = command;
    r[1] = status;
    std::copy(data.begin(), data.end(), r.begin() + 4);
    return r;
}

}  // namespace whisker::link::test
