/*
 * Builds requests for the device worker, maps each job to the profile parts it sends, and words
 * profile parts, failures and command bytes for the user. Every JobRequest factory starts from Of
 * and then sets only the argument its job reads. The numbers PendingPartsOf returns are job
 * numbers, and DescribePendingParts names those same numbers. JobResult::Describe chooses between
 * the store's own detail, the bare failure text, and a line naming the failed command, using
 * CommandName and DescribeJobFailure.
 */
#include "session/DeviceJob.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device_link/Transaction.h"

namespace whisker::session {

// The other fields keep their defaults: profile 0, device_type 0, macro_key -1, light_mode -1, no
// image or target, and check_online true.
JobRequest JobRequest::Of(DeviceJob job) {
    JobRequest r;
    r.job = job;
    return r;
}

JobRequest JobRequest::SwitchProfile(ProfileId profile) {
    JobRequest r = Of(kJobWriteProfile);
    r.profile = profile;
    return r;
}

JobRequest JobRequest::OpenDevice(int deviceType) {
    JobRequest r = Of(kJobOpenDevice);
    r.device_type = deviceType;
    return r;
}

JobRequest JobRequest::WriteKeys(int macroKey) {
    JobRequest r = Of(kJobWriteKeys);
    r.macro_key = macroKey;
    return r;
}

JobRequest JobRequest::WriteLighting(int lightMode) {
    JobRequest r = Of(kJobWriteLighting);
    r.light_mode = lightMode;
    return r;
}

// This uses the same job number as the online check. Only check_online set to false tells the two
// apart.
JobRequest JobRequest::ReadFirmwareVersion() {
    JobRequest r = Of(kJobFirmwareCheck);
    r.check_online = false;
    return r;
}

// An empty target leaves the transfer bound to no particular mouse.
JobRequest JobRequest::FirmwareUpdate(std::vector<uint8_t> image, std::optional<FirmwareTarget> target) {
    JobRequest r = Of(kJobFirmwareUpdate);
    r.firmware_image = std::move(image);
    r.firmware_target = target;
    return r;
}

// Each part is named by the job that sends it. Reads, checks, downloads and the firmware update
// fall to the default and owe nothing.
std::vector<int> PendingPartsOf(DeviceJob job) {
    switch (job) {
        case kJobWriteProfile:
        case kJobFactoryReset:
            // A reset brings the stored profiles to the factory state; until the mouse has
            // taken it, the whole profile is owed.
            return {kJobWriteProfile};
        case kJobWriteKeys:
        case kJobWriteLighting:
        case kJobWriteDpiStages:
        case kJobWriteDpiColours:
        case kJobWriteReportRate:
        case kJobWriteSensorOptions:
        case kJobWritePowerOptions:
            return {job};
        // A DPI reset changes both stages and colours, so both are owed until written, as two
        // entries.
        case kJobResetDpi:
            return {kJobWriteDpiStages, kJobWriteDpiColours};
        default:
            return {};
    }
}

// This must agree with PendingPartsOf: these are exactly the two jobs that map to
// {kJobWriteProfile} there.
bool SendsWholeProfile(DeviceJob job) {
    return job == kJobWriteProfile || job == kJobFactoryReset;
}

// Names are joined with ", " in the given order, without removing duplicates. An unknown number
// reads as "settings" and an empty list gives "". For example, {6, 8} gives "key table and macros,
// lighting".
std::string DescribePendingParts(const std::vector<int>& parts) {
    std::string text;
    for (const int part : parts) {
        const char* name = "settings";
        switch (part) {
            case kJobWriteProfile:
                name = "the whole profile";
                break;
            case kJobWriteKeys:
                name = "key table and macros";
                break;
            case kJobWriteLighting:
                name = "lighting";
                break;
            case kJobWriteDpiStages:
                name = "DPI stages";
                break;
            case kJobWriteDpiColours:
                name = "DPI colours";
                break;
            case kJobWriteReportRate:
                name = "report rate";
                break;
            case kJobWriteSensorOptions:
                name = "sensor options";
                break;
            case kJobWritePowerOptions:
                name = "power options";
                break;
            default:
                break;
        }
        text += (text.empty() ? "" : ", ") + std::string(name);
    }
    return text;
}

void KillPoint(const char* name) {
    // The variable is read again on every call. SIGKILL cannot be caught, so the process ends at
    // once, with no destructors and no stream flush, as a crash would.
    const char* wanted = std::getenv("WHISKER_KILL_AT");
    if (wanted != nullptr && std::strcmp(wanted, name) == 0) {
        std::raise(SIGKILL);
    }
}

const char* DescribeJobFailure(JobFailure failure) {
    switch (failure) {
        case JobFailure::kNone:
            return "done";
        // The device link's own words for the failures it reports.
        case JobFailure::kNoDevice:
            return link::DescribeFailure(link::TransactFailure::kNoDevice);
        case JobFailure::kDeviceGone:
            return link::DescribeFailure(link::TransactFailure::kDeviceGone);
        case JobFailure::kNoAnswer:
            return link::DescribeFailure(link::TransactFailure::kNoAnswer);
        case JobFailure::kRefused:
            return link::DescribeFailure(link::TransactFailure::kRefused);
        case JobFailure::kLinkDown:
            return link::DescribeFailure(link::TransactFailure::kLinkDown);
        case JobFailure::kNotRun:
            return "the program was closing; nothing was sent";
        case JobFailure::kIncomplete:
            return "there was nothing to send";
        case JobFailure::kNeedsCable:
            return "firmware is only updated over the USB cable: connect the mouse with its cable";
        case JobFailure::kDeviceChanged:
            return "the connected mouse is not the one the firmware was checked for";
        case JobFailure::kImageTooLarge:
            return "the image is larger than the mouse's upgrade interface can take";
        case JobFailure::kStore:
            return "the settings store could not be read or written";
    }
    // This is reached only for a value outside the enumerators.
    return "failed";
}

std::string CommandName(uint8_t command) {
    switch (command) {
        case 0x02:
            return "report rate";
        case 0x03:
            return "DPI stages";
        case 0x04:
            return "DPI colours";
        case 0x05:
            return "lighting";
        case 0x06:
            return "sensor options";
        case 0x07:
            return "power options";
        case 0x08:
            return "macro";
        case 0x09:
            return "key table";
        case 0x0E:
            return "lighting control";
        case 0x0F:
            return "factory reset";
        case 0x10:
            return "device information";
        default:
            break;
    }
    // Every byte from 0x11 to 0x20 reads as "read-back". Any other unlisted byte reads as
    // "command".
    if (command >= 0x11 && command <= 0x20) {
        return "read-back";
    }
    return "command";
}

std::string JobResult::Describe() const {
    // Checks run in order: success first, then a kStore detail returned alone, then command 0,
    // meaning no frame was sent, so only the failure text is given. Otherwise a failure of command
    // 0x02 reads "report rate (command 0x02): " followed by the failure's words.
    if (Succeeded()) {
        return "done";
    }
    if (failure == JobFailure::kStore && !detail.empty()) {
        return detail;
    }
    if (command == 0) {
        return DescribeJobFailure(failure);
    }
    char code[8];
    // "0x%02X" of a byte is at most four characters, so it fits in code with its terminator.
    std::snprintf(code, sizeof code, "0x%02X", command);
    return CommandName(command) + " (command " + code + "): " + DescribeJobFailure(failure);
}

}  // namespace whisker::session
