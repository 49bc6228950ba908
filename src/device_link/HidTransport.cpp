#include "device_link/HidTransport.h"

namespace whisker::link {

namespace {

// Short enough that a job posted meanwhile hardly waits, long enough that an idle wrapper
// or fake costs little.
constexpr int kReadSliceMs = 10;

}  // namespace

int HidDevice::ReadUntil(uint8_t* buffer, size_t length, WakeSignal& wake) {
    while (!wake.IsSignalled()) {
        const int got = Read(buffer, length, kReadSliceMs);
        if (got != 0) {
            return got;
        }
    }
    return 0;
}

}  // namespace whisker::link
