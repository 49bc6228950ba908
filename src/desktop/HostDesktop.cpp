#include "desktop/HostDesktop.h"

#include "host/SessionHost.h"
#include "settings/Preferences.h"

namespace whisker::desktop {

HostDesktop::HostDesktop(host::SessionHost& host) : host_(host) {
    BatteryNoticeEvents::Hooks hooks;
    hooks.product_name = [&host](int deviceType) { return host.ProductName(deviceType); };
    hooks.enabled = [] { return settings::ReadPreference(settings::PreferenceId::kBatteryNotices); };
    hooks.show = [this](const DesktopNotice& notice) { return notifier_.Show(notice); };
    battery_ = std::make_unique<BatteryNoticeEvents>(host.Session(), std::move(hooks));
    host_.Events().AddListener(battery_.get());
    (void)sleep_.Start([&host] { host.OnComputerResumed(); });
}

HostDesktop::~HostDesktop() {
    sleep_.Stop();
    host_.Events().RemoveListener(battery_.get());
}

}  // namespace whisker::desktop
