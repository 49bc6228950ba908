/*
 * Turns session state changes into battery notices. StateChanged ignores every change but battery
 * or connection, copies the device state once and converts it to a BatteryReading. It then asks
 * the BatteryNotices policy, under mutex_, whether a notice is due. Tell checks the enabled hook,
 * looks up the product name and hands the texts from NoticeText to the show hook; when show fails,
 * the failure is traced rather than returned.
 */
#include "desktop/BatteryNoticeEvents.h"

#include "app/TextTable.h"
#include "platform/TraceLog.h"
#include "session/DeviceSession.h"

namespace whisker::desktop {

namespace {

// Text ids of the notices: title and text of each kind.
constexpr int kTextLowTitle = 801;
constexpr int kTextLowBody = 802;
constexpr int kTextAlmostEmptyTitle = 803;
constexpr int kTextAlmostEmptyBody = 804;
constexpr int kTextChargedTitle = 805;
constexpr int kTextChargedBody = 806;

constexpr const char* kIconLow = "battery-low";
constexpr const char* kIconAlmostEmpty = "battery-caution";
constexpr const char* kIconCharged = "battery-full-charged";

// A cable link wins over the receiver. Otherwise receiver_link tells awake from asleep, and an
// asleep reading makes Observe answer nothing.
BatteryReading ReadingOf(const session::DeviceState& s) {
    BatteryReading reading;
    reading.device_type = s.device_type;
    reading.level = s.battery_level;
    if (s.connected_by == session::ConnectedBy::kCable) {
        reading.link = BatteryReading::Link::kCable;
    } else {
        reading.link =
            s.receiver_link ? BatteryReading::Link::kReceiverAwake : BatteryReading::Link::kReceiverAsleep;
    }
    return reading;
}

}  // namespace

// Only the body gets the product and level filled in; the title goes out as the language pack has
// it. Only the almost-empty notice is marked urgent.
DesktopNotice NoticeText(BatteryNotice notice, const std::string& product, int level) {
    DesktopNotice n;
    switch (notice) {
        case BatteryNotice::kLow:
            n = {GetText(kTextLowTitle), GetText(kTextLowBody), kIconLow, false};
            break;
        case BatteryNotice::kAlmostEmpty:
            n = {GetText(kTextAlmostEmptyTitle), GetText(kTextAlmostEmptyBody), kIconAlmostEmpty, true};
            break;
        case BatteryNotice::kCharged:
            n = {GetText(kTextChargedTitle), GetText(kTextChargedBody), kIconCharged, false};
            break;
    }
    n.body = FillNoticeText(n.body, product, level);
    return n;
}

void BatteryNoticeEvents::StateChanged(unsigned aspects) {
    // Only battery or connection changes are looked at; any other aspect returns before the
    // session state is read.
    if ((aspects & (session::kStateBattery | session::kStateConnection)) == 0) {
        return;
    }
    const session::DeviceState s = session_.State();
    // A closed device gives no reading to judge, so the policy's state is left untouched.
    if (!s.device_open) {
        return;
    }
    std::optional<BatteryNotice> notice;
    {
        // The lock covers only the policy's per-mouse state. The notice is shown after the lock is
        // released, so the show hook never runs while holding it.
        std::lock_guard<std::mutex> lock(mutex_);
        notice = notices_.Observe(ReadingOf(s));
    }
    if (notice) {
        Tell(*notice, s.device_type, s.battery_level);
    }
}

void BatteryNoticeEvents::Tell(BatteryNotice notice, int deviceType, int level) {
    // Without an enabled hook, notices are always on. With one, it is asked at each notice, so a
    // change takes effect at the next notice.
    if (hooks_.enabled && !hooks_.enabled()) {
        TraceLog(2, "battery notice at %d%% not shown: turned off", level);
        return;
    }
    // Without a product_name hook, the "%s" in the body becomes empty text.
    const std::string product = hooks_.product_name ? hooks_.product_name(deviceType) : std::string();
    // StateChanged returns nothing, so a failed show is only traced with its message.
    if (Status shown = hooks_.show(NoticeText(notice, product, level)); !shown) {
        TraceLog(1, "battery notice at %d%% not shown: %s", level, shown.Message().c_str());
    }
}

}  // namespace whisker::desktop
