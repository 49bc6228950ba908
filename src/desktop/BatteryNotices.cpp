/*
 * Decides battery notices per device type from successive readings. Observe drops unusable
 * readings, updates the mouse's charging flag and passes the level to OnCable or OnBattery, which
 * set and clear the told flags. FillNoticeText replaces the placeholders in a notice text.
 */
#include "desktop/BatteryNotices.h"

namespace whisker::desktop {

std::optional<BatteryNotice> BatteryNotices::Observe(const BatteryReading& reading) {
    // Level 0 means the mouse sent no battery data. Readings that are dropped here change no
    // stored state at all.
    if (reading.level <= 0 || reading.level > 100 || reading.link == BatteryReading::Link::kReceiverAsleep) {
        return std::nullopt;
    }
    Discharge& d = mice_[reading.device_type];
    // A full level on the cable never sets charging, so a mouse plugged in already at 100 gets no
    // charged notice.
    if (reading.level < 100) {
        d.charging = d.charging || reading.link == BatteryReading::Link::kCable;
    }
    return reading.link == BatteryReading::Link::kCable ? OnCable(d, reading.level)
                                                        : OnBattery(d, reading.level);
}

std::optional<BatteryNotice> BatteryNotices::OnCable(Discharge& d, int level) {
    // On its cable the mouse charges: the next discharge is told again.
    d.low_told = false;
    d.almost_empty_told = false;
    if (level == 100 && d.charging) {
        d.charging = false;
        return BatteryNotice::kCharged;
    }
    return std::nullopt;
}

// Example: readings 14, 13, 4, 3 give kLow at 14, kAlmostEmpty at 4 and nothing else. A later
// reading of 50 or more clears both flags.
std::optional<BatteryNotice> BatteryNotices::OnBattery(Discharge& d, int level) {
    if (level >= kRechargedPercent) {
        d.low_told = false;
        d.almost_empty_told = false;
        return std::nullopt;
    }
    if (level < kAlmostEmptyPercent && !d.almost_empty_told) {
        d.almost_empty_told = true;
        d.low_told = true;  // the stronger notice says it all
        return BatteryNotice::kAlmostEmpty;
    }
    if (level < kLowBatteryPercent && !d.low_told) {
        d.low_told = true;
        return BatteryNotice::kLow;
    }
    return std::nullopt;
}

std::string FillNoticeText(const std::string& text, const std::string& product, int level) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' as the last character is copied unchanged.
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 's') {
            out += product;
        } else if (next == 'd') {
            out += std::to_string(level);
        } else if (next == '%') {
            out += '%';
        } else {
            // Unknown sequences such as "%x" are kept verbatim.
            out += '%';
            out += next;
        }
    }
    return out;
}

}  // namespace whisker::desktop
