#pragma once

#include <cstddef>
#include <cstdint>

// The checks a mouse's firmware makes on every command frame before it acts on it. A frame
// that fails is answered with one of these statuses instead of 0, so that an encoding
// fault on the host shows up as a failed command rather than a silent pass.
namespace whisker::sim {

enum FrameStatus : uint8_t {
    kStatusOk = 0x00,
    kStatusBusy = 0x01,       // not yet: the host reads again
    kStatusBadHeader = 0x02,  // report number or status byte not 0
    kStatusBadChecksum = 0x03,
    kStatusBadPacket = 0x04,    // packet field
    kStatusBadLength = 0x05,    // length byte
    kStatusBadTransfer = 0x06,  // transfer length, or bytes past byte 32 of a long frame
    kStatusUnknownCommand = 0x07,
    kStatusBadPayload = 0x08,
    kStatusBadValue = 0x09,  // a setting outside what this mouse takes
};

// Checks everything that does not depend on the mouse's state: header, checksum, the
// transfer length, packet field and length byte fixed for the command. `data` is the
// report as written (report number first) and `length` the bytes written.
FrameStatus CheckFrame(const uint8_t* data, size_t length);

// Checks the values of a settings frame that passed CheckFrame against what the mouse
// takes, as its firmware does before storing them: a report-rate code it offers (by its
// rate capability, the byte its device information reports), a stage count of 1 to 6 with
// the current stage among them, a lift-off height of 1 or 2 with option bytes of 0 or 1,
// switches of 0 or 1 and a response time of 4 to 20 ms, and a known function class in
// every key-table slot. kStatusBadValue for anything else; other commands pass.
FrameStatus CheckValues(const uint8_t* data, uint8_t rateCapability);

}  // namespace whisker::sim
