#pragma once

#include <map>
#include <optional>
#include <string>

// When the user is told about a mouse's battery: below 15 % and below 5 % once per
// discharge, and once when a charge completes. Never while the mouse sleeps (its receiver
// reports no link) and never low while it is on its cable, which charges it. The policy
// only decides; the caller shows the notice (or not, when the user turned them off).
namespace whisker::desktop {

enum class BatteryNotice { kLow, kAlmostEmpty, kCharged };

inline constexpr int kLowBatteryPercent = 15;
inline constexpr int kAlmostEmptyPercent = 5;
// A level this high after a low notice means the mouse was charged where the program did
// not see it (another computer): the notices count again. Far from the thresholds, so a
// level that wavers around one of them never re-arms it.
inline constexpr int kRechargedPercent = 50;

// One reading of a mouse's battery as the session reports it.
struct BatteryReading {
    enum class Link { kCable, kReceiverAwake, kReceiverAsleep };
    int device_type = 0;
    Link link = Link::kReceiverAwake;
    int level = 0;  // percent; 0 when the mouse sent no battery data
};

class BatteryNotices {
public:
    // The notice this reading calls for, if any.
    std::optional<BatteryNotice> Observe(const BatteryReading& reading);

private:
    struct Discharge {
        bool low_told = false;
        bool almost_empty_told = false;
        bool charging = false;  // seen below full on its cable since the last charged notice
    };
    std::optional<BatteryNotice> OnCable(Discharge& d, int level);
    std::optional<BatteryNotice> OnBattery(Discharge& d, int level);

    std::map<int, Discharge> mice_;  // by device type
};

// A notice's text from the language pack with the product's name for "%s", the level for
// "%d" and "%" for "%%". Done by hand: a translated text never becomes a format string.
std::string FillNoticeText(const std::string& text, const std::string& product, int level);

}  // namespace whisker::desktop
