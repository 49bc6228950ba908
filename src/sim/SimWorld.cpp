/*
 * Holds the work the simulated devices share, all done under the world's mutex: it looks up
 * products and interfaces, queues input reports for open interfaces, announces link changes
 * through the receiver and answers command frames. A written frame goes through HandleCommand,
 * which checks it with CheckFrame and lets the mouse execute it when the mouse is reachable. The
 * reply is queued behind any faulty replies the device's FaultPlan asks for. SynthesizeDescriptor
 * builds the report descriptor each interface role presents.
 */
#include "sim/SimWorld.h"

#include <algorithm>

#include "device_link/ReportFrame.h"
#include "device_link/Transaction.h"
#include "sim/FrameRules.h"

namespace whisker::sim {

SimInterface* SimUsbDevice::Find(InterfaceRole role) {
    for (SimInterface& i : interfaces) {
        if (i.role == role) {
            return &i;
        }
    }
    return nullptr;
}

SimProduct* SimWorld::FindProduct(const std::string& name) const {
    for (const auto& p : products) {
        if (p->name == name) {
            return p.get();
        }
    }
    return nullptr;
}

// Searches each product's cable device, then its receiver; plugged state is not looked at, and the
// out parameters stay untouched when no interface has the path.
bool SimWorld::FindPath(const std::string& path, SimProduct*& product, SimUsbDevice*& device,
                        SimInterface*& iface) const {
    for (const auto& p : products) {
        for (SimUsbDevice* d : {p->Device(Connection::kCable), p->Device(Connection::kReceiver)}) {
            if (d == nullptr) {
                continue;
            }
            for (SimInterface& i : d->interfaces) {
                if (i.path == path) {
                    product = p.get();
                    device = d;
                    iface = &i;
                    return true;
                }
            }
        }
    }
    return false;
}

void SimWorld::Deliver(SimInterface& iface, Report report, int delayMs) {
    // Reports for an interface nobody has open are thrown away, not kept for a later opener.
    if (iface.open_handles <= 0) {
        return;
    }
    // A reader that never reads must not make the simulator grow without bound.
    if (iface.input.size() >= 256) {
        iface.input.pop_front();
    }
    // Until its ready time passes, a delayed report is invisible to readers; notify_all wakes
    // readers waiting in the handles.
    iface.input.push_back(
        PendingReport{std::move(report), Clock::now() + std::chrono::milliseconds(delayMs)});
    wake.notify_all();
}

void SimWorld::UpdateLink(SimProduct& product) {
    const bool active = product.LinkActive();
    // Only a real change of state sends a report, so repeated calls send one report per change.
    if (active == product.linked) {
        return;
    }
    product.linked = active;
    SimInterface* config = product.receiver ? product.receiver->Find(InterfaceRole::kConfig) : nullptr;
    if (config == nullptr || !product.receiver->plugged) {
        return;
    }
    Report report(kInputReportSize, 0);
    report[0] = link::kReceiverLinkReport;
    // An active link reports 1 with the battery level and status; a lost link sends the same
    // report with bytes 1 to 3 left at 0.
    if (active) {
        report[1] = 1;
        report[2] = product.mouse.BatteryState().level;
        report[3] = product.mouse.BatteryState().status;
    }
    Deliver(*config, std::move(report));
}

Report SimWorld::ReceiverAnswer(const SimUsbDevice& receiver, const uint8_t* data) const {
    Report reply(kInputReportSize, 0);
    reply[link::kRepCommand] = data[link::kReqCommand];
    // Its own firmware version, no device id, link state 0 (byte 14).
    reply[8] = static_cast<uint8_t>(receiver.release & 0xFF);
    // The release goes out low byte first: release 0x0102 puts 0x02 in byte 8 and 0x01 in byte 9.
    reply[9] = static_cast<uint8_t>(receiver.release >> 8);
    return reply;
}

void SimWorld::HandleCommand(SimProduct& product, SimUsbDevice& device, SimInterface& iface,
                             const uint8_t* data, size_t length) {
    // Every frame is counted, even one that then gets no reply because of the no_reply fault.
    ++device.counters.frames;
    if (device.faults.no_reply) {
        return;
    }
    const uint8_t command = data[link::kReqCommand];
    std::optional<Report> reply;
    const FrameStatus check = CheckFrame(data, length);
    // A frame that fails the checks is never executed; its reply carries only the command and the
    // failing status.
    if (check != kStatusOk) {
        reply = Report(kInputReportSize, 0);
        (*reply)[link::kRepCommand] = command;
        (*reply)[link::kRepStatus] = check;
    } else if (device.kind == Connection::kCable || product.linked) {
        reply = product.mouse.Execute(data, length, 1);
    } else if (command == link::kCommandDeviceInfo) {
        reply = ReceiverAnswer(device, data);
    }
    if (!reply) {
        return;  // the receiver cannot reach its mouse: nothing comes back
    }
    // rejected counts every non-zero status, whether it came from CheckFrame or from the mouse.
    if ((*reply)[link::kRepStatus] != kStatusOk) {
        ++device.counters.rejected;
    }
    const int delay = device.faults.reply_delay_ms;
    // Garbage reports, then busy reports, are queued ahead of the real reply with the same delay,
    // so a reader meets them first and in that order. Their sizes and bytes come from the device's
    // own seeded generator.
    for (int i = 0; i < device.faults.garbage_replies; ++i) {
        Report junk(1 + device.garbage() % kInputReportSize);
        for (uint8_t& b : junk) {
            b = static_cast<uint8_t>(device.garbage());
        }
        // Corrupted on the way: never a valid acknowledgement.
        if (junk.size() > 1 && junk[link::kRepStatus] == 0) {
            junk[link::kRepStatus] = 0xEE;
        }
        Deliver(iface, std::move(junk), delay);
    }
    for (int i = 0; i < device.faults.busy_replies; ++i) {
        Report busy(kInputReportSize, 0);
        busy[link::kRepCommand] = command;
        busy[link::kRepStatus] = kStatusBusy;
        Deliver(iface, std::move(busy), delay);
    }
    Deliver(iface, std::move(*reply), delay);
}

namespace {

void Append(std::vector<uint8_t>& d, std::initializer_list<uint8_t> bytes) {
    d.insert(d.end(), bytes);
}

void AppendUsagePage(std::vector<uint8_t>& d, uint16_t page) {
    // Usage pages above 0xFF take the two-byte item, low byte first; smaller pages take the
    // one-byte item.
    if (page > 0xFF) {
        Append(d, {0x06, static_cast<uint8_t>(page & 0xFF), static_cast<uint8_t>(page >> 8)});
    } else {
        Append(d, {0x05, static_cast<uint8_t>(page)});
    }
}

// 8-bit input and output fields of `count` bytes, with an optional report id.
void AppendVendorReports(std::vector<uint8_t>& d, uint8_t reportId, uint8_t count) {
    if (reportId != 0) {
        Append(d, {0x85, reportId});
    }
    Append(d, {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, count, 0x09, 0x01, 0x81, 0x02});
    Append(d, {0x95, count, 0x09, 0x01, 0x91, 0x02});
}

}  // namespace

std::vector<uint8_t> SynthesizeDescriptor(const SimInterface& iface) {
    std::vector<uint8_t> d;
    AppendUsagePage(d, iface.usage_page);
    Append(d, {0x09, static_cast<uint8_t>(iface.usage), 0xA1, 0x01});
    switch (iface.role) {
        case InterfaceRole::kPointer:
            // Buttons 1 to 5 and X, Y, wheel, in a physical collection.
            Append(d, {0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x05, 0x15, 0x00,
                       0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x03,
                       0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38, 0x15, 0x81,
                       0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06, 0xC0});
            break;
        case InterfaceRole::kConfig:
            // The configuration interface uses 64-byte reports with no report id; the upgrade
            // interface uses report id 5 and 63 bytes.
            AppendVendorReports(d, 0, 64);
            break;
        case InterfaceRole::kUpgrade:
            AppendVendorReports(d, 5, 63);
            break;
    }
    d.push_back(0xC0);
    return d;
}

}  // namespace whisker::sim
