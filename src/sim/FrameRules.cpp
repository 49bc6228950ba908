/*
 * Checks command frames written to the simulated mouse as its firmware would. CheckFrame looks the
 * command up in a fixed table of per-command rules and tests header, trailing bytes, checksum,
 * packet field and length byte in that order, returning the first status that fails. CheckValues
 * then bounds the payload values of a few settings commands and expects a frame that already
 * passed CheckFrame.
 */
#include "sim/FrameRules.h"

#include "device_link/ReportFrame.h"

namespace whisker::sim {

namespace {

using link::kReqChecksum;
using link::kReqLength;
using link::kReqPacket;

// Both markers are -1, so they can never equal a byte read from a frame, which is always 0 to 255.
constexpr int kAnyLength = -1;    // decided by the payload (lighting, macro data)
constexpr int kMultiPacket = -1;  // packet field carries index and count

// One row of kRules: the exact byte count the host writes for the command, the value its length
// byte must hold, and its packet field value.
struct CommandRule {
    uint8_t id;
    size_t transfer;
    int length_byte;
    int packet_field;
};

// Settings commands carry 0x01 in the packet field; the read commands are sent as zero
// frames with only the command id set, and the firmware takes them that way.
constexpr CommandRule kRules[] = {
    {0x02, 65, 0x01, 0x01},
    {0x03, 33, 0x25, 0x01},
    {0x04, 65, 0x12, 0x01},
    {0x05, 65, kAnyLength, 0x01},
    {0x06, 65, 0x05, 0x01},
    {0x07, 65, 0x04, 0x01},
    {0x08, 33, kAnyLength, kMultiPacket},
    {0x09, 33, 0x0F, 0x01},
    {0x0E, 33, 0x04, 0x01},
    {0x0F, 33, 0x01, 0x01},
    {0x10, 33, 0x00, 0x00},
    {0x11, 33, 0x00, 0x00},
    {0x12, 33, 0x00, 0x00},
    {0x13, 33, 0x00, 0x00},
    {0x14, 33, 0x00, 0x00},
    {0x15, 33, 0x00, 0x00},
    {0x16, 33, 0x00, 0x00},
    {0x17, 33, 0x00, 0x00},
    {0x20, 33, 0x00, 0x00},
};

const CommandRule* FindRule(uint8_t id) {
    for (const CommandRule& r : kRules) {
        if (r.id == id) {
            return &r;
        }
    }
    return nullptr;
}

bool ValidPacketField(uint8_t field, int expected) {
    if (expected != kMultiPacket) {
        return field == expected;
    }
    // A multi-packet field holds the packet count in the low nibble and the packet index, from 0,
    // in the high nibble: 0x23 (packet 2 of 3) passes, 0x33 fails on the index, and 0x20 fails on
    // its count of 0.
    const int count = field & 0x0F;
    return count >= 1 && (field >> 4) < count;
}

bool ValidRateCode(uint8_t code, uint8_t capability) {
    // Four rates on every mouse (125 to 1000 Hz); 2000, 4000 and 8000 Hz as its
    // capability says (0x10: five rates, 0x20: six, 0x40: seven).
    switch (code) {
        case 0x01:
        case 0x02:
        case 0x04:
        case 0x08:
            return true;
        case 0x10:
            // Each higher capability includes the lower ones: capability 0x20 accepts codes 0x10
            // and 0x20 but not 0x40.
            return capability == 0x10 || capability == 0x20 || capability == 0x40;
        case 0x20:
            return capability == 0x20 || capability == 0x40;
        case 0x40:
            return capability == 0x40;
        default:
            return false;
    }
}

bool ValidKeyClass(uint8_t functionClass) {
    switch (functionClass) {
        case 0x00:  // an unused slot
        case 0x10:
        case 0x20:
        case 0x30:
        case 0x40:
        case 0x60:
        case 0x70:
        case 0x80:
        case 0x90:
            return true;
        default:
            return false;
    }
}

bool Switch(uint8_t value) {
    return value <= 1;
}

}  // namespace

FrameStatus CheckValues(const uint8_t* data, uint8_t rateCapability) {
    const uint8_t* p = data + link::kReqPayload;
    bool ok = true;
    switch (data[link::kReqCommand]) {
        case 0x02:
            ok = ValidRateCode(p[0], rateCapability);
            break;
        case 0x03: {
            // The byte packs the current stage index, from 0, in the high nibble and the stage
            // count in the low one: 0x26 (index 2 of 6) passes, while 0x66 fails because the index
            // is not below the count.
            const int index = p[0] >> 4;
            const int count = p[0] & 0x0F;
            ok = count >= 1 && count <= 6 && index < count;
            break;
        }
        case 0x06:
            ok = (p[0] == 1 || p[0] == 2) && Switch(p[1]) && Switch(p[2]);
            break;
        case 0x07:
            ok = Switch(p[1]) && Switch(p[2]) && p[3] >= 4 && p[3] <= 20;
            break;
        case 0x09:
            // Nine slots of three bytes; only the first byte of each, at offsets 0, 3 and so on up
            // to 24, is checked, and ok stays false once any slot fails.
            for (size_t slot = 0; slot < 27; slot += 3) {
                ok = ok && ValidKeyClass(p[slot]);
            }
            break;
        default:
            break;
    }
    return ok ? kStatusOk : kStatusBadValue;
}

FrameStatus CheckFrame(const uint8_t* data, size_t length) {
    // Checked first, so no header byte read below can lie past the end of the buffer.
    if (length < link::kCommandTransfer) {
        return kStatusBadTransfer;
    }
    if (data[0] != 0 || data[link::kReqStatus] != 0) {
        return kStatusBadHeader;
    }
    const CommandRule* rule = FindRule(data[link::kReqCommand]);
    if (rule == nullptr) {
        return kStatusUnknownCommand;
    }
    if (length != rule->transfer) {
        return kStatusBadTransfer;
    }
    // Every byte after the checksum byte must be zero, so a long frame carries its data only up to
    // the checksum.
    for (size_t i = kReqChecksum + 1; i < length; ++i) {
        if (data[i] != 0) {
            return kStatusBadTransfer;
        }
    }
    if (link::FrameChecksum(data) != data[kReqChecksum]) {
        return kStatusBadChecksum;
    }
    if (!ValidPacketField(data[kReqPacket], rule->packet_field)) {
        return kStatusBadPacket;
    }
    if (rule->length_byte != kAnyLength && data[kReqLength] != rule->length_byte) {
        return kStatusBadLength;
    }
    return kStatusOk;
}

}  // namespace whisker::sim
