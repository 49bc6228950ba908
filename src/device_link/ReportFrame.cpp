/*
 * Builds command frames: the checksum sums bytes 5 to 31 into one byte, and a new frame is zeroed
 * with its command, packet byte 1 and length byte set.
 */
#include "device_link/ReportFrame.h"

namespace whisker::link {

uint8_t FrameChecksum(const uint8_t* frame) {
    unsigned sum = 0;
    for (size_t i = kReqPayload; i < kReqChecksum; ++i) {
        sum += frame[i];
    }
    return static_cast<uint8_t>(sum & 0xFF);
}

void WriteChecksum(ReportFrame& frame) {
    frame[kReqChecksum] = FrameChecksum(frame.data());
}

ReportFrame MakeFrame(uint8_t command, uint8_t lengthByte) {
    ReportFrame frame{};
    frame[kReqCommand] = command;
    frame[kReqPacket] = 0x01;
    frame[kReqLength] = lengthByte;
    return frame;
}

}  // namespace whisker::link
