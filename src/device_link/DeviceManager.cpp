/*
 * Keeps the list of opened mouse interfaces, picks the one commands go to, and routes command and
 * notification traffic through it. EnumerateDevice scans the transport against the known
 * identities set by Rescan or AddKnownDevice, opens each top-level configuration interface once,
 * then asks each for its info reply to learn device id and type. Two locks cooperate: the
 * recursive io_ is held by every call that changes entries_ or talks to a device, while state_
 * guards the list, the selection, the cached current entry and the stashed reports, and is
 * released before device reads. current_ is a cache cleared whenever the selection or an online
 * state changes.
 */
#include "device_link/DeviceManager.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "device_link/ConfigInterface.h"
#include "device_link/ReportDescriptor.h"
#include "device_link/Transaction.h"
#include "platform/TraceLog.h"
#include "platform/Utf8.h"

namespace whisker::link {

namespace {

// Catalogue ids are UTF-8; the rule counts characters, not bytes.
size_t CharacterCount(const std::string& text) {
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts as
    // one character.
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

// Reply bytes 4 to 7 hold the id, one character per byte, ended early by a zero byte.
std::string DeviceIdFromInfo(const ReportFrame& info) {
    std::string id;
    // kRepData is the offset of reply byte 4; the loop stops after four bytes or at the first
    // zero, so bytes 'A','B',0 give "AB" and a zero at byte 4 gives an empty id, which
    // ReadEntryDetails reads as a receiver with no mouse behind it.
    for (size_t i = kRepData; i < kRepData + 4 && info[i] != 0; ++i) {
        id.push_back(static_cast<char>(info[i]));
    }
    return id;
}

// The id comes from the device: keep control bytes out of the trace file.
std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Each byte the platform counts as a control byte becomes '?', one for one, so the text
        // keeps its length.
        if (platform::IsControlByte(u)) {
            c = '?';
        }
    }
    return out;
}

const char* ModeName(int mode) {
    // Every mode other than the cable is named 2.4G in the trace.
    return mode == kModeUsbCable ? "USB" : "2.4G";
}

}  // namespace

std::vector<KnownDevice> KnownDevicesFromCatalogue(const std::vector<ModeEntry>& modes) {
    std::vector<KnownDevice> known;
    // One known identity per catalogue mode, in catalogue order and with an empty name; the order
    // matters because ScanTransport and LookupLocked take the first vid/pid match.
    known.reserve(modes.size());
    for (const ModeEntry& m : modes) {
        known.push_back(KnownDevice{m.vid, m.pid, std::string(), m.product.device_type, m.mode, m.dev_id});
    }
    return known;
}

DeviceManager::DeviceManager(std::shared_ptr<HidTransport> transport, LinkTiming timing)
    : transport_(std::move(transport)), timing_(std::move(timing)) {}

// Closes every handle when the list is open; CloseAllDevices returns early otherwise.
DeviceManager::~DeviceManager() {
    CloseAllDevices();
}

// ---------------------------------------------------------------- known identities

void DeviceManager::AddKnownDevice(int vid, int pid, const std::string& name, int deviceType, int mode,
                                   const std::string& devId) {
    // Appended after the existing identities, so an earlier one with the same vid/pid still
    // decides in LookupLocked.
    std::lock_guard<std::mutex> lock(state_);
    known_.push_back(KnownDevice{vid, pid, name, deviceType, mode, devId});
}

void DeviceManager::ClearKnownDevices() {
    std::lock_guard<std::mutex> lock(state_);
    known_.clear();
}

std::vector<KnownDevice> DeviceManager::KnownDevices() const {
    std::lock_guard<std::mutex> lock(state_);
    return known_;
}

int DeviceManager::LookupDeviceType(int vid, int pid, const std::string& deviceId) const {
    std::lock_guard<std::mutex> lock(state_);
    return LookupLocked(vid, pid, deviceId);
}

// Caller holds state_. Walks the known list in order: an identity with matching vid/pid whose
// dev_id has fewer than four characters ends the search with kDeviceTypeWithoutId whatever id the
// device sent; otherwise an exact id returns its type and a different id moves on. No match
// returns 0, meaning not identified. Example: known 1209:0007 with id "AB12" and type 5 gives 5
// for "AB12" and 0 for "XY".
int DeviceManager::LookupLocked(int vid, int pid, const std::string& deviceId) const {
    for (const KnownDevice& k : known_) {
        if (k.vid != vid || k.pid != pid) {
            continue;
        }
        // A product that needs no id is taken on its USB identity alone.
        if (CharacterCount(k.dev_id) < 4) {
            return kDeviceTypeWithoutId;
        }
        if (k.dev_id == deviceId) {
            return k.device_type;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- discovery

bool DeviceManager::IsTopLevel(const HidDeviceInfo& d) const {
    // Older hidapi versions list nested collections too; the descriptor settles it. When it
    // cannot be read, the listing is all there is.
    const std::vector<uint8_t> descriptor = transport_->ReportDescriptor(d.path);
    if (descriptor.empty()) {
        return true;
    }
    for (const TopLevelCollection& c : ParseReportDescriptor(descriptor).collections) {
        // The listing's usage pair must be one of the parsed top-level pairs; a pair that only a
        // nested collection carries does not count.
        if (c.usage_page == d.usage_page && c.usage == d.usage) {
            return true;
        }
    }
    return false;
}

// Works on a copy of the known list, so state_ is not held while devices are opened. A listed
// interface is kept only when its vid/pid is known, its usage pair is a configuration collection
// and it is top level; the first known identity with that vid/pid supplies the mode. Paths whose
// open fails and that the transport reports as denied are gathered and replace denied_.
std::vector<std::unique_ptr<DeviceManager::Entry>> DeviceManager::ScanTransport(bool& hasUsb) {
    const std::vector<KnownDevice> known = KnownDevices();
    std::vector<std::unique_ptr<Entry>> found;
    std::vector<DeniedInterface> denied;
    std::set<std::string> openedPaths;
    hasUsb = false;
    const std::vector<HidDeviceInfo> devices =
        transport_ ? transport_->Enumerate() : std::vector<HidDeviceInfo>{};
    TraceLog(2, "Step 1: Quick scan - collecting basic device info");
    for (const HidDeviceInfo& d : devices) {
        auto match = std::find_if(known.begin(), known.end(),
                                  [&](const KnownDevice& k) { return k.vid == d.vid && k.pid == d.pid; });
        if (match == known.end() || !IsConfigurationCollection(d.usage_page, d.usage) || !IsTopLevel(d)) {
            continue;
        }
        // hidraw lists one entry per collection under one path; the interface opens once.
        if (!openedPaths.insert(d.path).second) {
            continue;
        }
        std::unique_ptr<HidDevice> handle = transport_->Open(d.path);
        if (!handle) {
            // A failed open releases the path, so a later listing of the same node is tried again.
            openedPaths.erase(d.path);
            if (transport_->AccessDenied(d.path)) {
                TraceLog(2, "  %s: access denied", d.path.c_str());
                denied.push_back(DeniedInterface{d.path, d.vid, d.pid, match->mode});
            }
            continue;
        }
        auto entry = std::make_unique<Entry>();
        DeviceRecord& r = entry->record;
        // The position among the interfaces this scan opened: 0, 1, 2 in listing order.
        r.index = static_cast<int>(found.size());
        r.vid = d.vid;
        r.pid = d.pid;
        r.path = d.path;
        r.release = d.release;
        r.mode = match->mode;
        // Every opened entry starts online; ReadEntryDetails revises it for receivers.
        r.online = kOnline;
        entry->handle = std::move(handle);
        TraceLog(2, "  Found [%d]: VID=0x%04X, PID=0x%04X, Mode=%s", r.index, static_cast<unsigned>(r.vid),
                 static_cast<unsigned>(r.pid), ModeName(r.mode));
        // True when at least one opened entry came over the cable; EnumerateDevice only traces it.
        hasUsb = hasUsb || r.mode == kModeUsbCable;
        found.push_back(std::move(entry));
    }
    // A node listed several times (one per collection) is told once.
    std::sort(denied.begin(), denied.end(),
              [](const DeniedInterface& a, const DeniedInterface& b) { return a.path < b.path; });
    // std::unique removes only adjacent duplicates, which is why the list is sorted by path first.
    denied.erase(
        std::unique(denied.begin(), denied.end(),
                    [](const DeniedInterface& a, const DeniedInterface& b) { return a.path == b.path; }),
        denied.end());
    // Published in one step under the lock, so DeniedInterfaces returns either the old list or the
    // whole new one.
    std::lock_guard<std::mutex> lock(state_);
    denied_ = std::move(denied);
    return found;
}

// The id comes from the stored info reply, then its type from the known list under state_; an id
// no identity accepts leaves type 0.
void DeviceManager::IdentifyFromInfo(Entry& entry) {
    DeviceRecord& r = entry.record;
    r.device_id = DeviceIdFromInfo(r.info);
    std::lock_guard<std::mutex> lock(state_);
    r.device_type = LookupLocked(r.vid, r.pid, r.device_id);
}

void DeviceManager::ReadEntryDetails(Entry& entry, int position) {
    DeviceRecord& r = entry.record;
    // Receivers are asked as well as cables: the mouse behind a receiver may be another
    // product than the one on a cable. The cable wins only for the same product (the
    // current entry of a type prefers it).
    TraceLog(2,
             r.mode == kModeReceiver ? "  [%d] 2.4G device - reading details..."
                                     : "  [%d] USB device - reading details...",
             position);
    // Without an answer the id and type stay as the scan left them, empty and 0, and no lookup is
    // made.
    const bool answered = QueryDeviceInfoWithRetry(*entry.handle, r.info, timing_);
    if (answered) {
        IdentifyFromInfo(entry);
    }
    if (r.mode == kModeReceiver) {
        // A receiver answers for itself; only the id of its mouse shows that the link is up.
        r.online = answered && !r.device_id.empty() ? kOnline : kOffline;
        TraceLog(2, "  [%d] 2.4G state: %s", position, r.online == kOnline ? "Online" : "Offline");
    }
    if (answered) {
        TraceLog(2, "  [%d] DeviceId: %s, DeviceType: %d", position, Printable(r.device_id).c_str(),
                 r.device_type);
    }
}

// Holds io_ across the scan and the detail reads, so no command or notification read runs in
// between. The new entries join entries_ only after all their details are read, so Entries never
// returns a half-read record. open_ is not set here; RefreshDeviceList sets it afterwards.
void DeviceManager::EnumerateDevice() {
    std::lock_guard<std::recursive_mutex> io(io_);
    TraceLog(2, "========== EnumerateDevice Start ==========");
    bool hasUsb = false;
    std::vector<std::unique_ptr<Entry>> found = ScanTransport(hasUsb);
    TraceLog(2, "Step 2: reading the details of every device");
    for (size_t i = 0; i < found.size(); ++i) {
        const int position = static_cast<int>(i);
        ReadEntryDetails(*found[i], position);
        const DeviceRecord& r = found[i]->record;
        TraceLog(2, "  [%d] Final: VID=0x%04X, PID=0x%04X, Type=%d, Mode=%d", position,
                 static_cast<unsigned>(r.vid), static_cast<unsigned>(r.pid), r.device_type, r.mode);
    }
    // total counts the entries already in entries_ as well as the new ones.
    size_t total = 0;
    {
        std::lock_guard<std::mutex> lock(state_);
        for (auto& e : found) {
            entries_.push_back(std::move(e));
        }
        total = entries_.size();
    }
    TraceLog(2,
             "========== EnumerateDevice Complete! Total=%d, HasUSB=%s ==========", static_cast<int>(total),
             hasUsb ? "YES" : "NO");
}

// Under state_, clears open_, the cached current entry and the stashed reports and hands every
// entry out; the caller destroys them after the lock is gone, which closes their handles.
std::vector<std::unique_ptr<DeviceManager::Entry>> DeviceManager::DetachAll() {
    std::lock_guard<std::mutex> lock(state_);
    open_ = false;
    current_ = nullptr;
    pendingNotifications_.clear();
    std::vector<std::unique_ptr<Entry>> detached;
    detached.swap(entries_);
    return detached;
}

void DeviceManager::CloseAllDevices() {
    std::lock_guard<std::recursive_mutex> io(io_);
    {
        std::lock_guard<std::mutex> lock(state_);
        // An already closed manager returns here, so a second close, or the destructor after one,
        // does nothing more.
        if (!open_) {
            return;
        }
    }
    // Handles close when the detached entries go, outside the state lock.
    std::vector<std::unique_ptr<Entry>> closing = DetachAll();
    closing.clear();
}

// The known list is replaced from the catalogue before the rebuild, so the new scan matches
// against the new identities.
void DeviceManager::Rescan(const std::vector<ModeEntry>& modes) {
    {
        std::lock_guard<std::mutex> lock(state_);
        known_ = KnownDevicesFromCatalogue(modes);
    }
    RefreshDeviceList();
}

// Detaches and closes every entry, scans again, and only then sets open_, so Transact and the
// notification readers see a closed list while it is rebuilt. io_ must be recursive because
// EnumerateDevice takes it again on this thread.
void DeviceManager::RefreshDeviceList() {
    std::lock_guard<std::recursive_mutex> io(io_);
    // Entries of an earlier EnumerateDevice without open are closed here too.
    std::vector<std::unique_ptr<Entry>> closing = DetachAll();
    closing.clear();
    EnumerateDevice();
    std::lock_guard<std::mutex> lock(state_);
    open_ = true;
}

bool DeviceManager::IsOpen() const {
    std::lock_guard<std::mutex> lock(state_);
    return open_;
}

// ---------------------------------------------------------------- the list

std::vector<DeniedInterface> DeviceManager::DeniedInterfaces() const {
    std::lock_guard<std::mutex> lock(state_);
    return denied_;
}

// Copies of the records, so the caller keeps a fixed snapshot while the list changes.
std::vector<DeviceRecord> DeviceManager::Entries() const {
    std::lock_guard<std::mutex> lock(state_);
    std::vector<DeviceRecord> copy;
    copy.reserve(entries_.size());
    for (const auto& e : entries_) {
        copy.push_back(e->record);
    }
    return copy;
}

// A new selection drops the cached current entry; the next CurrentEntryLocked chooses again.
void DeviceManager::SetSelectedType(int deviceType) {
    std::lock_guard<std::mutex> lock(state_);
    selectedType_ = deviceType;
    current_ = nullptr;
}

int DeviceManager::SelectedType() const {
    std::lock_guard<std::mutex> lock(state_);
    return selectedType_;
}

// Caller holds state_. Returns the cached entry if any; otherwise the first cable entry of the
// selected type, else the first receiver of that type if it is online. Example: type 5 with an
// online receiver listed before a cable gives the cable; with only an offline receiver the result
// is null and nothing is cached, so the next call searches again.
DeviceManager::Entry* DeviceManager::CurrentEntryLocked() {
    if (current_ != nullptr) {
        return current_;
    }
    // Type 0 is both "nothing selected" and "not identified": never pair them up.
    if (selectedType_ == 0) {
        return nullptr;
    }
    for (const auto& e : entries_) {
        if (e->record.device_type == selectedType_ && e->record.mode == kModeUsbCable) {
            return current_ = e.get();
        }
    }
    for (const auto& e : entries_) {
        if (e->record.device_type == selectedType_ && e->record.mode == kModeReceiver) {
            // Only the first receiver of the type counts, and only while its mouse is there.
            return e->record.online == kOnline ? (current_ = e.get()) : nullptr;
        }
    }
    return nullptr;
}

std::optional<DeviceRecord> DeviceManager::CurrentDevice() {
    std::lock_guard<std::mutex> lock(state_);
    const Entry* e = CurrentEntryLocked();
    if (e == nullptr) {
        return std::nullopt;
    }
    return e->record;
}

// Unlike CurrentEntryLocked this ignores online states: a type with only an offline receiver still
// gives kModeReceiver. -1 when nothing is selected or no entry has the type.
int DeviceManager::CurrentMode() const {
    std::lock_guard<std::mutex> lock(state_);
    if (selectedType_ == 0) {
        return -1;
    }
    bool receiver = false;
    for (const auto& e : entries_) {
        if (e->record.device_type != selectedType_) {
            continue;
        }
        if (e->record.mode == kModeUsbCable) {
            return kModeUsbCable;
        }
        receiver = receiver || e->record.mode == kModeReceiver;
    }
    return receiver ? kModeReceiver : -1;
}

void DeviceManager::SetOnlineState(int deviceType, int mode, int state) {
    std::lock_guard<std::mutex> lock(state_);
    SetOnlineLocked(deviceType, mode, state);
}

// Caller holds state_. Every entry with that type and mode gets the state, not just one.
void DeviceManager::SetOnlineLocked(int deviceType, int mode, int state) {
    // Whether a receiver may be talked to depends on its state: decide it again.
    current_ = nullptr;
    for (const auto& e : entries_) {
        if (e->record.device_type == deviceType && e->record.mode == mode) {
            e->record.online = state;
        }
    }
}

// The release of the first entry in the given mode, whatever its type; none while closed or when
// no entry has that mode.
std::optional<uint32_t> DeviceManager::GetReleaseNumber(int mode) const {
    std::lock_guard<std::mutex> lock(state_);
    if (!open_) {
        return std::nullopt;
    }
    for (const auto& e : entries_) {
        if (e->record.mode == mode) {
            return e->record.release;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- traffic

void DeviceManager::StashUnsolicited(const uint8_t* report, size_t length) {
    // The frame is zero-filled first, a longer report is cut to the frame size and a shorter one
    // leaves the tail zero. Once 16 reports wait, later ones are dropped until ChooseIdleSource
    // takes one.
    ReportFrame copy{};
    std::memcpy(copy.data(), report, std::min(length, copy.size()));
    std::lock_guard<std::mutex> lock(state_);
    // A mouse that floods reports must not grow this without bound.
    if (pendingNotifications_.size() < 16) {
        pendingNotifications_.push_back(copy);
    }
}

// Resolves the current entry under state_ and releases it before the exchange, which runs under
// io_ only; the callback passed to TransactOn stashes each report it is handed for
// ReadNotification and WaitNotification to return later.
Outcome DeviceManager::Transact(ReportFrame& frame, size_t length) {
    std::lock_guard<std::recursive_mutex> io(io_);
    HidDevice* device = nullptr;
    {
        std::lock_guard<std::mutex> lock(state_);
        // Closed, or no current device, gives kNoDevice without touching any handle.
        Entry* e = open_ ? CurrentEntryLocked() : nullptr;
        device = e != nullptr ? e->handle.get() : nullptr;
    }
    if (device == nullptr) {
        return TransactFailure::kNoDevice;
    }
    return TransactOn(*device, frame, length, timing_,
                      [this](const uint8_t* report, size_t n) { StashUnsolicited(report, n); });
}

// Addresses an entry by its position in entries_, not by its record's index; a negative or
// out-of-range position, or an entry without a handle, gives false. The pointer stays valid after
// state_ is released because entries_ changes only under io_, held here. The stored info is
// replaced only on success.
bool DeviceManager::QueryDeviceInfo(ReportFrame& info, int index) {
    std::lock_guard<std::recursive_mutex> io(io_);
    Entry* entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(state_);
        if (index >= 0 && static_cast<size_t>(index) < entries_.size()) {
            entry = entries_[static_cast<size_t>(index)].get();
        }
    }
    if (entry == nullptr || !entry->handle) {
        return false;
    }
    const bool ok = QueryDeviceInfoOn(*entry->handle, info, timing_);
    if (ok) {
        std::lock_guard<std::mutex> lock(state_);
        entry->record.info = info;
    }
    return ok;
}

// Byte 1 equal to 1 sets the entry online at once, then asks the mouse behind it for its info,
// outside state_, and identifies it again; any other value sets kOffline. The state is then
// applied to every entry sharing the entry's type and mode, which may be the new type, and the
// cached current entry is cleared.
void DeviceManager::HandleReceiverLinkReport(Entry& entry, const ReportFrame& report) {
    int state = kOffline;
    if (report[1] == 1) {
        {
            std::lock_guard<std::mutex> lock(state_);
            entry.record.online = kOnline;
        }
        ReportFrame info{};
        if (QueryDeviceInfoWithRetry(*entry.handle, info, timing_)) {
            std::lock_guard<std::mutex> lock(state_);
            entry.record.info = info;
            entry.record.device_id = DeviceIdFromInfo(info);
            entry.record.device_type =
                LookupLocked(entry.record.vid, entry.record.pid, entry.record.device_id);
        }
        // Online even when the info query fails; the id and type then stay as they were.
        state = kOnline;
    }
    std::lock_guard<std::mutex> lock(state_);
    entry.record.online = state;
    SetOnlineLocked(entry.record.device_type, entry.record.mode, state);
}

// Receivers with an open handle only. Both callers hold io_, which keeps the pointers valid after
// state_ is released.
std::vector<DeviceManager::Entry*> DeviceManager::ReceiverEntries() {
    std::lock_guard<std::mutex> lock(state_);
    std::vector<Entry*> receivers;
    for (const auto& e : entries_) {
        if (e->record.mode == kModeReceiver && e->handle) {
            receivers.push_back(e.get());
        }
    }
    return receivers;
}

void DeviceManager::TakeReceiverReport(Entry& entry, const ReportFrame& report, ReportFrame& buffer,
                                       int& deviceType) {
    // A link report updates the receiver's state first; every report, link or not, is then copied
    // into buffer together with the receiver's type.
    if (report[0] == kReceiverLinkReport) {
        HandleReceiverLinkReport(entry, report);
    }
    {
        // Reported after the link report was handled, so that a mouse identified just now
        // is named by its type rather than by the 0 it had before.
        std::lock_guard<std::mutex> lock(state_);
        deviceType = entry.record.device_type;
    }
    buffer = report;
}

bool DeviceManager::ReadFromReceivers(ReportFrame& buffer, int& deviceType) {
    for (Entry* entry : ReceiverEntries()) {
        ReportFrame report{};
        // Each receiver is read in turn with the short poll timeout; the first one that yields a
        // report ends the walk, and a timeout or error moves on to the next.
        if (entry->handle->Read(report.data(), kCommandTransfer, timing_.receiver_poll_timeout_ms) > 0) {
            TakeReceiverReport(*entry, report, buffer, deviceType);
            return false;
        }
    }
    return false;
}

bool DeviceManager::WaitOnReceivers(ReportFrame& buffer, int& deviceType, WakeSignal& wake) {
    const std::vector<Entry*> receivers = ReceiverEntries();
    ReportFrame report{};
    // With one receiver, ReadUntil blocks on that device and the wake signal together, with no
    // polling.
    if (receivers.size() == 1) {
        if (receivers[0]->handle->ReadUntil(report.data(), kCommandTransfer, wake) > 0) {
            TakeReceiverReport(*receivers[0], report, buffer, deviceType);
        }
        return false;
    }
    // Several receivers: a device waits on itself and the signal, not on other devices, so
    // they are read in turn with short timeouts. That costs wake-ups, but only on a desk
    // with more than one receiver plugged in. A failed receiver (unplugged, awaiting its
    // rescan) drops out; with none left there is nothing to wait on.
    std::vector<Entry*> alive = receivers;
    // Rounds continue until a report arrives, the wake signal is set or every receiver has failed.
    while (!alive.empty() && !wake.IsSignalled()) {
        for (auto it = alive.begin(); it != alive.end() && !wake.IsSignalled();) {
            const int got =
                (*it)->handle->Read(report.data(), kCommandTransfer, timing_.receiver_poll_timeout_ms);
            if (got > 0) {
                TakeReceiverReport(**it, report, buffer, deviceType);
                return false;
            }
            // A negative read drops the receiver from this wait; zero, a timeout, keeps it for the
            // next round.
            it = got < 0 ? alive.erase(it) : it + 1;
        }
    }
    return false;
}

// Under state_: closed first, then stashed reports oldest first, then the current device, and the
// receivers only when no current device resolves. deviceType is set to the selection before any
// source is chosen; a receiver report later replaces it with that receiver's type.
DeviceManager::IdleSource DeviceManager::ChooseIdleSource(ReportFrame& buffer, int& deviceType,
                                                          HidDevice*& device) {
    std::lock_guard<std::mutex> lock(state_);
    if (!open_) {
        return IdleSource::kClosed;
    }
    deviceType = selectedType_;
    if (!pendingNotifications_.empty()) {
        buffer = pendingNotifications_.front();
        pendingNotifications_.pop_front();
        return IdleSource::kPending;
    }
    Entry* e = CurrentEntryLocked();
    device = e != nullptr ? e->handle.get() : nullptr;
    return device != nullptr ? IdleSource::kDevice : IdleSource::kReceivers;
}

bool DeviceManager::ReadNotification(ReportFrame& buffer, int& deviceType) {
    std::lock_guard<std::recursive_mutex> io(io_);
    HidDevice* device = nullptr;
    switch (ChooseIdleSource(buffer, deviceType, device)) {
        case IdleSource::kClosed:
            return false;
        case IdleSource::kPending:
            return true;
        case IdleSource::kDevice:
            // A read of zero or less counts as no notification.
            return device->Read(buffer.data(), kFrameSize, timing_.notify_read_timeout_ms) > 0;
        case IdleSource::kReceivers:
            return ReadFromReceivers(buffer, deviceType);
    }
    return false;
}

bool DeviceManager::WaitNotification(ReportFrame& buffer, int& deviceType, WakeSignal& wake) {
    std::lock_guard<std::recursive_mutex> io(io_);
    // Zero unless a report arrives: the caller tells "woken" and "nothing" by byte 0.
    buffer.fill(0);
    HidDevice* device = nullptr;
    switch (ChooseIdleSource(buffer, deviceType, device)) {
        case IdleSource::kClosed:
            return false;
        case IdleSource::kPending:
            return true;
        case IdleSource::kDevice:
            // ReadUntil returns when a report arrives or wake is signalled; only a positive count
            // is reported as a notification.
            return device->ReadUntil(buffer.data(), kFrameSize, wake) > 0;
        case IdleSource::kReceivers:
            return WaitOnReceivers(buffer, deviceType, wake);
    }
    return false;
}

// Reads only the receivers of the selected type, each with the short poll timeout, and skips any
// report that is not a link report. Byte 1 equal to 1 sets kOnline, any other value
// kOfflinePolled, on every entry of that type and mode. Unlike HandleReceiverLinkReport, no info
// is asked for and the mouse is not identified again.
void DeviceManager::PollReceivers() {
    std::lock_guard<std::recursive_mutex> io(io_);
    std::vector<Entry*> receivers;
    {
        std::lock_guard<std::mutex> lock(state_);
        for (const auto& e : entries_) {
            if (e->record.device_type == selectedType_ && e->record.mode == kModeReceiver && e->handle) {
                receivers.push_back(e.get());
            }
        }
    }
    for (Entry* entry : receivers) {
        ReportFrame report{};
        if (entry->handle->Read(report.data(), kCommandTransfer, timing_.receiver_poll_timeout_ms) <= 0 ||
            report[0] != kReceiverLinkReport) {
            continue;
        }
        std::lock_guard<std::mutex> lock(state_);
        const int state = report[1] == 1 ? kOnline : kOfflinePolled;
        entry->record.online = state;
        SetOnlineLocked(entry->record.device_type, entry->record.mode, state);
    }
}

}  // namespace whisker::link
