#include <limits>

#include "app/AppRegistry.h"
#include "device_link/AccessDiagnosis.h"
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

ListedDevice* FindListed(std::vector<ListedDevice>& devices, int deviceType) {
    for (ListedDevice& d : devices) {
        if (d.device_type == deviceType) {
            return &d;
        }
    }
    return nullptr;
}

}  // namespace

void DeviceSession::SetListedDevice(int deviceType, int mode, int online) {
    Update(kStateDeviceList, [&](DeviceState& s) {
        ListedDevice* d = FindListed(s.devices, deviceType);
        if (d == nullptr) {
            s.devices.push_back(ListedDevice{deviceType, mode, online, 0, 0, 0});
            return;
        }
        d->mode = mode;
        d->online = online;
    });
}

void DeviceSession::SelectDeviceType(int deviceType) {
    manager_.SetSelectedType(deviceType);
    SetStoredDeviceType(deviceType);
    const bool opened = store_.IsOpened();
    if (opened && State().device_type == deviceType) {
        return;
    }
    MouseDescription description = Description();
    const ProductSelection selection = SelectProduct(store_, description);
    if (!selection.databaseOpened) {
        TraceLog(2, "settings of device type %d cannot be opened", deviceType);
    }
    if (const std::string notice = selection.openReport.Notice(); !notice.empty()) {
        events_.StoreNotice(notice, !selection.openReport.restoredTables.empty());
    }
    if (!selection.openReport.restoredTables.empty()) {
        // What the mouse was owed is gone with the tables: sending the defaults that came
        // back in its place would push them unseen.
        store_.ClearPendingWrites({}, std::numeric_limits<int>::max());
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        description_ = description;
    }
    Update(kStateConnection, [&](DeviceState& s) { s.device_type = deviceType; });
}

bool DeviceSession::RefreshDeviceList() {
    const int stored = GetStoredDeviceType();
    // The catalogue's identities go in again with every scan; the manager may be shared.
    manager_.Rescan(options_.modes);
    const std::vector<link::DeviceRecord> listed = ListedEntries(manager_.Entries(), manager_.SelectedType());
    // The frame's tiles show every identified product as it is, not only the selected one.
    const std::vector<link::DeviceRecord> identified = ListedEntries(manager_.Entries(), 0);
    const std::string accessProblem = link::DeniedAccessText(manager_.DeniedInterfaces());
    Update(kStateDeviceList, [&](DeviceState& s) {
        s.access_problem = accessProblem;
        s.devices.clear();
        for (const link::DeviceRecord& r : identified) {
            ListedDevice* d = FindListed(s.devices, r.device_type);
            if (d == nullptr) {
                s.devices.push_back(ListedDevice{r.device_type, r.mode, r.online, r.release, 0, 0});
            } else if (d->mode != kModeUsbCable || r.mode == kModeUsbCable) {
                // Several interfaces of one product: the cable is shown (it is the one
                // the session talks to), else the last one listed.
                *d = ListedDevice{r.device_type,     r.mode,          r.online, r.release,
                                  d->battery_status, d->battery_level};
            }
        }
    });
    CountMiceOnline();
    if (listed.empty()) {
        Update(kStateConnection, [](DeviceState& s) {
            s.device_present = false;
            s.device_open = false;
            s.connected_by = ConnectedBy::kNothing;
        });
        events_.ClosePopups();
        return false;
    }
    int chosen = listed.front().device_type;
    for (const link::DeviceRecord& r : listed) {
        chosen = r.device_type == stored ? stored : chosen;
    }
    SelectDeviceType(chosen);
    const int mode = manager_.CurrentMode();
    const bool connected = mode == kModeUsbCable || mode == kModeReceiver;
    Update(kStateConnection, [&](DeviceState& s) {
        s.device_present = connected;
        s.device_open = connected;
        s.connected_by = !connected ? ConnectedBy::kNothing
                                    : (mode == kModeUsbCable ? ConnectedBy::kCable : ConnectedBy::kReceiver);
    });
    events_.ClosePopups();
    return connected;
}

void DeviceSession::ProfileSetup() {
    const std::string name = profiles_.EnsureProfiles();
    const ProfileId profile = profiles_.CurrentProfile();
    running_.profile = profile;
    Update(kStateProfile, [&](DeviceState& s) {
        s.profile = profile;
        s.profile_name = name;
    });
}

void DeviceSession::MakeProfileActive(ProfileId profile) {
    store_.SetActiveProfile(profile);
    profiles_.SetCurrentProfile(profile);
    const std::string name = profiles_.ShowProfileName();
    Update(kStateProfile, [&](DeviceState& s) {
        s.profile = profile;
        s.profile_name = name;
    });
}

bool DeviceSession::OpenSelectedDevice(int deviceType) {
    bool found = false;
    for (const link::DeviceRecord& r : manager_.Entries()) {
        if (r.device_type == deviceType && !r.device_id.empty() && r.online == link::kOnline) {
            found = true;
            break;
        }
    }
    if (!found) {
        events_.DeviceUnavailable(deviceType);
        return false;
    }
    if (deviceType != State().device_type) {
        SelectDeviceType(deviceType);
    }
    const bool receiver = manager_.CurrentMode() == kModeReceiver;
    Update(kStateConnection, [&](DeviceState& s) {
        s.connected_by = receiver ? ConnectedBy::kReceiver : ConnectedBy::kCable;
        s.device_open = true;
        s.device_present = true;
    });
    return true;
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
