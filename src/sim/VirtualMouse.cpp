/*
 * Answers commands the way the mouse firmware would. Execute sends commands 0x10 and above to
 * FillReadReply, which copies identity, battery or settings into a zeroed reply. Lower commands go
 * to ApplySetting, which runs CheckValues before its switch and then stores payload bytes into
 * settings_ or hands off to the lighting and macro handlers. A macro arrives in numbered packets
 * that are gathered in macroBuffer_ until the last one. settings_ starts as a copy of factory_,
 * and command 0x0F copies it back. PressDpiButton moves to the next DPI stage.
 */
#include "sim/VirtualMouse.h"

#include <algorithm>

#include "device_link/ReportFrame.h"
#include "sim/FrameRules.h"

namespace whisker::sim {

namespace {

using link::kReqLength;
using link::kReqPacket;
using link::kReqPayload;

constexpr size_t kKeySlots = 21;  // 3 bytes each in a 65-byte table

// Length byte of the lighting command for each mode.
int LightingLength(uint8_t mode) {
    // The value is the frame's length byte. Modes 0, 4 and 5 carry mode and level. Mode 1 adds a
    // third byte that is not stored. Mode 3 adds three colour bytes, giving 5. Mode 2 adds a count
    // byte and 21 colour bytes: 2 + 1 + 21 = 24 = 0x18.
    switch (mode) {
        case 0:
        case 4:
        case 5:
            return 2;
        case 1:
            return 3;
        case 2:
            return 0x18;
        case 3:
            return 5;
        default:
            return -1;
    }
}

}  // namespace

// Examples: 6400 gives 128; 10000 gives 200; 12000 gives (12000 - 10000) / 100 + 200 = 220; 13000
// gives 221; 15000 gives 223. A negative dpi gives 0.
uint16_t SensorCodeOfDpi(int dpi) {
    if (dpi >= 13000) {
        return static_cast<uint16_t>(std::min((dpi - 13000) / 1000 + 221, 0xFFFF));
    }
    if (dpi > 10000) {
        return static_cast<uint16_t>(std::min((dpi - 10000) / 100 + 200, 220));
    }
    return static_cast<uint16_t>(std::max(dpi, 0) / 50);
}

MouseSettings MouseSettings::Factory() {
    MouseSettings s;
    // 400, 800, 1600, 3200, 6400, 12000 DPI; above 10000 the sensor counts in 100 DPI steps.
    const int stages[6] = {400, 800, 1600, 3200, 6400, 12000};
    // The X and Y codes of a stage are equal.
    for (size_t i = 0; i < 6; ++i) {
        s.dpi_codes[2 * i] = SensorCodeOfDpi(stages[i]);
        s.dpi_codes[2 * i + 1] = SensorCodeOfDpi(stages[i]);
    }
    const uint8_t colours[18] = {0xFF, 0,    0, 0, 0xFF, 0,    0,    0, 0xFF,
                                 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF};
    std::copy(std::begin(colours), std::end(colours), s.dpi_colours.begin());
    s.power = {3, 1, 1, 4};
    // Left, right, middle, fourth and fifth button, then DPI cycle.
    const uint8_t keys[18] = {0x10, 1, 0, 0x10, 2, 0, 0x10, 4, 0, 0x10, 8, 0, 0x10, 0x10, 0, 0x40, 1, 0};
    std::copy(std::begin(keys), std::end(keys), s.key_table.begin());
    return s;
}

// settings_ is declared after factory_, so it copies the member that already holds the moved-in
// settings.
VirtualMouse::VirtualMouse(MouseIdentity identity, MouseSettings factory)
    : identity_(std::move(identity)), factory_(std::move(factory)), settings_(factory_) {}

Report VirtualMouse::ReplyTo(uint8_t command, uint8_t status) const {
    // The reply is 64 zero bytes, so any byte a handler does not write reads as 0.
    Report reply(kInputReportSize, 0);
    reply[link::kRepCommand] = command;
    reply[link::kRepStatus] = status;
    return reply;
}

Report VirtualMouse::Execute(const uint8_t* frame, size_t /*length*/, uint8_t linkState) {
    const uint8_t command = frame[link::kReqCommand];
    // Reads always answer OK, including read commands FillReadReply does not know; those get an
    // all-zero data area.
    if (command >= 0x10) {
        Report reply = ReplyTo(command, kStatusOk);
        FillReadReply(command, reply, linkState);
        return reply;
    }
    return ReplyTo(command, ApplySetting(frame));
}

uint8_t VirtualMouse::ApplySetting(const uint8_t* frame) {
    const uint8_t* p = frame + kReqPayload;
    MouseSettings& s = settings_;
    // A value out of range is refused and nothing of the frame is stored.
    if (const FrameStatus values = CheckValues(frame, identity_.rate_capability); values != kStatusOk) {
        return values;
    }
    switch (frame[link::kReqCommand]) {
        case 0x02:
            s.report_rate = p[0];
            return kStatusOk;
        case 0x03:
            s.dpi_stage = p[0];
            // The payload is the stage byte, then twelve little-endian codes in bytes p[1..24], X
            // then Y for each stage.
            for (size_t i = 0; i < 12; ++i) {
                s.dpi_codes[i] = static_cast<uint16_t>(p[1 + 2 * i] | (p[2 + 2 * i] << 8));
            }
            return kStatusOk;
        case 0x04:
            std::copy(p, p + 18, s.dpi_colours.begin());
            return kStatusOk;
        case 0x05:
            return ApplyLighting(frame);
        case 0x06:
            s.liftoff = p[0];
            s.sensor_options = {p[1], p[2]};
            return kStatusOk;
        case 0x07:
            std::copy(p, p + 4, s.power.begin());
            return kStatusOk;
        case 0x08:
            return ApplyMacroPacket(frame);
        case 0x09:
            std::copy(p, p + 27, s.key_table.begin());
            return kStatusOk;
        case 0x0E:
            // Checks its payload but stores nothing.
            return p[0] == 0x42 ? kStatusOk : kStatusBadPayload;
        case 0x0F:
            if (p[0] != 0xFF) {
                return kStatusBadPayload;
            }
            // The reset replaces every setting, macros included.
            settings_ = factory_;
            return kStatusOk;
        default:
            return kStatusUnknownCommand;
    }
}

uint8_t VirtualMouse::ApplyLighting(const uint8_t* frame) {
    const uint8_t* p = frame + kReqPayload;
    // The mode is checked before the length, so an unknown mode answers bad payload whatever its
    // length.
    const int expected = LightingLength(p[0]);
    if (expected < 0) {
        return kStatusBadPayload;
    }
    if (frame[kReqLength] != expected) {
        return kStatusBadLength;
    }
    settings_.light_mode = p[0];
    settings_.light_level = p[1];
    if (p[0] == 2) {
        if (p[2] != 7) {
            return kStatusBadPayload;
        }
        // Seven 3-byte colours fill all 21 light_colours.
        std::copy(p + 3, p + 24, settings_.light_colours.begin());
    } else if (p[0] == 3) {
        // One colour fills the first three slots; the other slots keep their old values.
        std::copy(p + 2, p + 5, settings_.light_colours.begin());
    }
    return kStatusOk;
}

uint8_t VirtualMouse::ApplyMacroPacket(const uint8_t* frame) {
    // The high nibble is the packet index and the low nibble the packet count. For example, 0x12
    // is packet 1 of 2, the last one.
    const int index = frame[kReqPacket] >> 4;
    const int count = frame[kReqPacket] & 0x0F;
    const size_t length = frame[kReqLength];
    const bool last = index == count - 1;
    // Every packet but the last is full; the last carries the rest.
    const bool lengthOk = last ? (length >= 1 && length <= link::kPayloadSize) : length == link::kPayloadSize;
    // Index 0 always restarts collection, even in the middle of another macro.
    if (index == 0) {
        macroBuffer_.clear();
        macroNextPacket_ = 0;
    }
    if (!lengthOk || index != macroNextPacket_) {
        macroBuffer_.clear();
        macroNextPacket_ = 0;
        // A bad length is reported before a packet out of order. Either way the gathered data is
        // dropped, so the sender has to start again at index 0.
        return lengthOk ? kStatusBadPacket : kStatusBadLength;
    }
    macroBuffer_.insert(macroBuffer_.end(), frame + kReqPayload, frame + kReqPayload + length);
    macroNextPacket_ = index + 1;
    if (!last) {
        return kStatusOk;
    }
    std::vector<uint8_t> buffer;
    // The swap empties macroBuffer_, so the checks below leave no partial macro behind.
    buffer.swap(macroBuffer_);
    macroNextPacket_ = 0;
    // Key index, then whole 4-byte event records.
    if (buffer.empty() || (buffer.size() - 1) % 4 != 0 || buffer[0] >= kKeySlots) {
        return kStatusBadPayload;
    }
    // Replaces any macro already stored for that key.
    settings_.macros[buffer[0]] = std::vector<uint8_t>(buffer.begin() + 1, buffer.end());
    return kStatusOk;
}

void VirtualMouse::FillReadReply(uint8_t command, Report& r, uint8_t linkState) const {
    const MouseSettings& s = settings_;
    uint8_t* d = r.data() + link::kRepData;
    switch (command) {
        case 0x10:
            // A device_id shorter than 4 characters leaves the remaining bytes zero.
            for (size_t i = 0; i < 4 && i < identity_.device_id.size(); ++i) {
                d[i] = static_cast<uint8_t>(identity_.device_id[i]);
            }
            // Little-endian here, whereas the 0x20 reply sends the high byte first.
            d[4] = static_cast<uint8_t>(identity_.firmware_version & 0xFF);
            d[5] = static_cast<uint8_t>(identity_.firmware_version >> 8);
            d[6] = identity_.sensor_code;
            d[7] = identity_.rate_capability;
            d[8] = battery_.status;
            d[9] = battery_.level;
            d[10] = linkState;
            break;
        case 0x12:
            d[0] = s.report_rate;
            break;
        case 0x13:
            d[0] = s.dpi_stage;
            for (size_t i = 0; i < 12; ++i) {
                d[1 + 2 * i] = static_cast<uint8_t>(s.dpi_codes[i] & 0xFF);
                d[2 + 2 * i] = static_cast<uint8_t>(s.dpi_codes[i] >> 8);
            }
            break;
        case 0x14:
            std::copy(s.dpi_colours.begin(), s.dpi_colours.end(), d);
            break;
        case 0x15:
            d[0] = s.light_mode;
            d[1] = s.light_level;
            break;
        case 0x16:
            d[0] = s.liftoff;
            d[1] = s.sensor_options[0];
            d[2] = s.sensor_options[1];
            break;
        case 0x17:
            std::copy(s.power.begin(), s.power.end(), d);
            break;
        case 0x20:
            d[0] = static_cast<uint8_t>(identity_.firmware_version >> 8);
            d[1] = static_cast<uint8_t>(identity_.firmware_version & 0xFF);
            break;
        default:
            break;  // 0x11 only acknowledges
    }
}

Report VirtualMouse::PressDpiButton() {
    // The low nibble is the stage count. A count of 0 is treated as 1 so the modulo never divides
    // by zero. Example: 0x26 (stage 2 of 6) becomes 0x36; 0x56 wraps to 0x06.
    int count = settings_.dpi_stage & 0x0F;
    count = count == 0 ? 1 : count;
    const int next = ((settings_.dpi_stage >> 4) + 1) % count;
    settings_.dpi_stage = static_cast<uint8_t>((next << 4) | (settings_.dpi_stage & 0x0F));
    Report report(kInputReportSize, 0);
    report[0] = link::kDpiStageReport;
    report[1] = settings_.dpi_stage;
    return report;
}

}  // namespace whisker::sim
