#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "descriptions/ProductCatalogue.h"
#include "device_link/HidTransport.h"
#include "device_link/LinkTiming.h"
#include "device_link/ReportFrame.h"
#include "device_link/Transaction.h"
#include "device_link/WakeSignal.h"

// Which configuration interfaces of known products are plugged in, which product each
// one is, and which one every command talks to.
//
// Two threads use it. The device worker rescans, transacts and reads notifications; the
// user-interface thread asks for the mode, the release number and copies of the list.
// Hence two locks: `io_` serialises everything that touches a device (so an entry is never
// closed under a running transaction), `state_` guards the list and is held only for
// short copies and updates. A rescan builds its list aside and swaps it in, so a reader
// sees the old list, an empty one, or the new one, never a half-built one. `io_` stays
// held for as long as WaitNotification blocks, so nothing meant for other threads takes
// it: the list, the selection and the online states need `state_` alone.
namespace whisker::link {

// Device type given to a product whose catalogue mode names no device id.
inline constexpr int kDeviceTypeWithoutId = 101;

struct KnownDevice {
    int vid = 0;
    int pid = 0;
    std::string name;  // always empty; kept for the catalogue's record layout
    int device_type = 0;
    int mode = kModeUsbCable;
    std::string dev_id;
};

std::vector<KnownDevice> KnownDevicesFromCatalogue(const std::vector<ModeEntry>& modes);

// Online values of a device entry.
inline constexpr int kOffline = 0;
inline constexpr int kOnline = 1;
inline constexpr int kOfflinePolled = 2;  // a receiver poll found the mouse gone

// One opened configuration interface as the rest of the system sees it (a copy; the open
// handle stays inside the manager).
// A configuration interface of a known product that is there but that this user may not
// open (its hidraw node lacks the access the udev rule grants).
struct DeniedInterface {
    std::string path;
    uint16_t vid = 0;
    uint16_t pid = 0;
    int mode = 0;
};

struct DeviceRecord {
    int index = 0;
    uint16_t vid = 0;
    uint16_t pid = 0;
    std::string path;
    uint32_t release = 0;
    int device_type = 0;
    int mode = kModeUsbCable;
    int online = kOnline;
    std::string device_id;
    ReportFrame info{};
};

class DeviceManager {
public:
    explicit DeviceManager(std::shared_ptr<HidTransport> transport, LinkTiming timing = {});
    ~DeviceManager();
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    // --- the known identities (from the catalogue) ---
    void AddKnownDevice(int vid, int pid, const std::string& name, int deviceType, int mode,
                        const std::string& devId);
    void ClearKnownDevices();
    std::vector<KnownDevice> KnownDevices() const;
    int LookupDeviceType(int vid, int pid, const std::string& deviceId) const;

    // --- discovery ---
    // Scans the transport and appends the configuration interfaces it opened.
    void EnumerateDevice();
    void CloseAllDevices();
    // Known identities from `modes`, then RefreshDeviceList.
    void Rescan(const std::vector<ModeEntry>& modes);
    // Closes everything, scans again and marks the manager open.
    void RefreshDeviceList();
    bool IsOpen() const;

    // --- the list, for any thread ---
    std::vector<DeviceRecord> Entries() const;
    // The interfaces of known products the last scan found but could not open for lack of
    // access; empty when every one opened.
    std::vector<DeniedInterface> DeniedInterfaces() const;
    void SetSelectedType(int deviceType);
    int SelectedType() const;
    // The entry commands go to: a cable interface of the selected type first, else its
    // first receiver interface while that one is online.
    std::optional<DeviceRecord> CurrentDevice();
    int CurrentMode() const;  // kModeUsbCable, kModeReceiver or -1
    void SetOnlineState(int deviceType, int mode, int state);
    std::optional<uint32_t> GetReleaseNumber(int mode) const;

    // --- device traffic, worker thread ---
    // One command on the current device (TransactOn); kNoDevice without any I/O when the
    // manager is closed or no device of the selected type can be reached.
    Outcome Transact(ReportFrame& frame, size_t length);
    // The device-information request on the entry at `index` (discovery order).
    bool QueryDeviceInfo(ReportFrame& info, int index);
    // One idle read. With a current device: up to 65 bytes, true when something arrived.
    // Without one: each receiver in turn, handling its link report; the bytes are left in
    // `buffer` and the result is false. `deviceType` receives the type the report concerns.
    bool ReadNotification(ReportFrame& buffer, int& deviceType);
    // The blocking form of ReadNotification, with its results and handling: returns when
    // a report arrived (and was handled, for a receiver's link report) or when `wake` is
    // signalled, without periodic wake-ups. Woken, it returns false with buffer[0] == 0 and
    // leaves the signal set. It also returns false at once, buffer[0] == 0, when there is
    // nothing to wait on (manager closed, no device, the device failed): the caller then
    // sleeps on its own queue until a job (a rescan after a hot-plug event) comes.
    // While it blocks it holds the I/O lock; a thread that changes what it should wait on
    // (the selected type, the online state) signals `wake` so that the worker waits anew.
    bool WaitNotification(ReportFrame& buffer, int& deviceType, WakeSignal& wake);
    // Reads the link reports of the selected type's receivers.
    void PollReceivers();

    const LinkTiming& Timing() const { return timing_; }

private:
    struct Entry {
        DeviceRecord record;
        std::unique_ptr<HidDevice> handle;
    };

    std::vector<std::unique_ptr<Entry>> ScanTransport(bool& hasUsb);
    bool IsTopLevel(const HidDeviceInfo& d) const;
    void ReadEntryDetails(Entry& entry, int position);
    void IdentifyFromInfo(Entry& entry);
    std::vector<std::unique_ptr<Entry>> DetachAll();
    Entry* CurrentEntryLocked();
    int LookupLocked(int vid, int pid, const std::string& deviceId) const;
    void SetOnlineLocked(int deviceType, int mode, int state);
    enum class IdleSource { kClosed, kPending, kDevice, kReceivers };
    // Under io_: what an idle read reads from. kPending has already filled `buffer`.
    IdleSource ChooseIdleSource(ReportFrame& buffer, int& deviceType, HidDevice*& device);
    std::vector<Entry*> ReceiverEntries();
    bool ReadFromReceivers(ReportFrame& buffer, int& deviceType);
    bool WaitOnReceivers(ReportFrame& buffer, int& deviceType, WakeSignal& wake);
    void TakeReceiverReport(Entry& entry, const ReportFrame& report, ReportFrame& buffer, int& deviceType);
    void HandleReceiverLinkReport(Entry& entry, const ReportFrame& report);
    void StashUnsolicited(const uint8_t* report, size_t length);

    std::shared_ptr<HidTransport> transport_;
    LinkTiming timing_;

    std::recursive_mutex io_;  // held by everything that reads or writes a device
    mutable std::mutex state_;
    bool open_ = false;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<DeniedInterface> denied_;  // of the last scan
    std::vector<KnownDevice> known_;
    int selectedType_ = 0;
    Entry* current_ = nullptr;                      // cache of CurrentDevice
    std::deque<ReportFrame> pendingNotifications_;  // arrived during a transaction
};

}  // namespace whisker::link
