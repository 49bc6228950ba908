#include "app/AppRegistry.h"
#include "platform/TraceLog.h"
#include "session/DeviceSession.h"
#include "storage/ProductSelection.h"

// The device list: which mouse is current, its product's description and database, and
// what the frame shows about it.
namespace whisker::session {

namespace {

// The entries a refresh shows: those of the selected type, or every identified one when
// that type is gone (another product may have been plugged in meanwhile).
std::vector<link::DeviceRecord> ListedEntries(const std::vector<link::DeviceRecord>& all, int selected) {
    std::vector<link::DeviceRecord> ofType;
    std::vector<link::DeviceRecord> identified;
    for (const link::DeviceRecord& r : all) {
        if (r.device_type <= 0) {
            continue;
        }
        identified.push_back(r);
        if (r.device_type == selected) {
            ofType.push_back(r);
        }
    }
    return ofType.empty() ? identified : ofType;
}

}  // namespace

void DeviceSession::SelectDeviceType(int deviceType) {
    manager_.SetSelectedType(deviceType);
    SetStoredDeviceType(deviceType);
    const bool opened = store_.IsOpened();
    if (opened && State().device_type == deviceType) {
        return;
    }
    MouseDescription description;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        description = description_;
    }
    const ProductSelection selection = SelectProduct(store_, description);
    if (!selection.databaseOpened) {
        TraceLog(2, "settings of device type %d cannot be opened", deviceType);
    }
    std::lock_guard<std::mutex> lock(state_mutex_);
    description_ = description;
    state_.device_type = deviceType;
}

bool DeviceSession::RefreshDeviceList() {
    const int stored = GetStoredDeviceType();
    // The catalogue's identities go in again with every scan; the manager may be shared.
    manager_.Rescan(options_.modes);
    const std::vector<link::DeviceRecord> listed = ListedEntries(manager_.Entries(), manager_.SelectedType());
    events_.DeviceListAllOffline();
    for (const link::DeviceRecord& r : listed) {
        events_.DeviceListState(r.device_type, r.mode, r.online);
        events_.DeviceListVersion(r.device_type, r.release);
    }
    if (listed.empty()) {
        Update([](DeviceState& s) {
            s.device_present = false;
            s.device_open = false;
        });
        events_.DeviceStateTitle(kTextNoDevice);
        events_.ShowHomeScreen(false);
        events_.ClosePopups();
        return false;
    }
    int chosen = listed.front().device_type;
    for (const link::DeviceRecord& r : listed) {
        chosen = r.device_type == stored ? stored : chosen;
    }
    SelectDeviceType(chosen);
    events_.DeviceListSelect(chosen);
    const int mode = manager_.CurrentMode();
    const bool connected = mode == kModeUsbCable || mode == kModeReceiver;
    Update([&](DeviceState& s) {
        s.device_present = connected;
        s.device_open = connected;
    });
    if (connected) {
        events_.DeviceStateTitle(mode == kModeUsbCable ? kTextCableConnected : kTextReceiverConnected);
        events_.ShowDevicePages(1);
    } else {
        events_.DeviceStateTitle(kTextNoDevice);
        events_.ShowHomeScreen(true);
    }
    events_.ClosePopups();
    return connected;
}

void DeviceSession::ProfileSetup() {
    const std::string name = profiles_.EnsureProfiles();
    const ProfileId profile = profiles_.CurrentProfile();
    Update([&](DeviceState& s) { s.profile = profile; });
    events_.ProfileNameShown(name);
}

void DeviceSession::OpenSelectedDevice(int deviceType) {
    const link::DeviceRecord* found = nullptr;
    const std::vector<link::DeviceRecord> entries = manager_.Entries();
    for (const link::DeviceRecord& r : entries) {
        if (r.device_type == deviceType && !r.device_id.empty() && r.online == link::kOnline) {
            found = &r;
            break;
        }
    }
    if (found == nullptr) {
        events_.DeviceMessage(kTextNoDeviceTitle, kTextDeviceOffline);
        return;
    }
    if (deviceType != State().device_type) {
        SelectDeviceType(deviceType);
    }
    if (manager_.CurrentMode() == kModeReceiver) {
        events_.DeviceStateTitle(kTextReceiverConnected);
        PostDeviceJob(kJobOpenDevice);
    } else {
        events_.DeviceStateTitle(kTextCableConnected);
    }
    Update([](DeviceState& s) { s.device_open = true; });
    events_.ShowDevicePages(1);
}

int DeviceSession::UpdateUSBDevice(const link::DeviceChangeEvent& event,
                                   const link::DeviceChangeMatcher& matcher) {
    const int job = matcher.UpdateUSBDevice(event, State().device_present);
    if (job != link::kNoJob) {
        PostDeviceJob(job);
    }
    return job;
}

}  // namespace whisker::session
