#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The fixed-size report every command travels in. Requests carry the report number 0 in
// byte 0; replies arrive without it, so reply byte k answers request byte k + 1.
namespace whisker::link {

inline constexpr size_t kFrameSize = 65;
inline constexpr size_t kCommandTransfer = 33;  // report number + 32 bytes
inline constexpr size_t kLongTransfer = 65;     // report number + 64 bytes

// Request layout.
inline constexpr size_t kReqCommand = 1;
inline constexpr size_t kReqStatus = 2;
inline constexpr size_t kReqPacket = 3;
inline constexpr size_t kReqLength = 4;
inline constexpr size_t kReqPayload = 5;
inline constexpr size_t kPayloadSize = 27;
inline constexpr size_t kReqChecksum = 32;

// Reply layout (as delivered).
inline constexpr size_t kRepCommand = 0;
inline constexpr size_t kRepStatus = 1;
inline constexpr size_t kRepData = 4;

// Kinds of the reports a mouse or receiver sends unasked (reply byte 0).
inline constexpr uint8_t kReceiverLinkReport = 0xC0;
inline constexpr uint8_t kDpiStageReport = 0xC2;

using ReportFrame = std::array<uint8_t, kFrameSize>;

// Sum of the payload area (bytes 5 to 31) modulo 256. The header bytes and whatever the
// length byte says do not matter: the firmware always sums the whole area.
uint8_t FrameChecksum(const uint8_t* frame);
void WriteChecksum(ReportFrame& frame);

// A zeroed single-packet frame for `command` with its length byte.
ReportFrame MakeFrame(uint8_t command, uint8_t lengthByte = 0);

inline bool IsValidTransfer(size_t length) {
    return length == kCommandTransfer || length == kLongTransfer;
}

}  // namespace whisker::link
