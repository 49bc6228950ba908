#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/StoreRecords.h"

// The jobs of the device worker. Every read from and write to the mouse runs as one of
// them, one at a time, in the order they were posted. A job's number is its identity in
// traces and tests; a request carries the number and the job's own arguments, and the
// worker answers every request with a result.
namespace whisker::session {

enum DeviceJob : int {
    kJobInitialRead = 1,    // rescan, then the device read sequence
    kJobDeviceArrived = 2,  // a known configuration interface was plugged in
    kJobDeviceRemoved = 3,  // one was removed: refresh the list and read again
    kJobOpenDevice = 4,     // the user opened a device from the list
    kJobWriteProfile = 5,   // profile switched or imported: write all of it
    kJobWriteKeys = 6,      // key table, preceded by a pending macro
    kJobWriteLighting = 8,
    kJobWriteDpiStages = 9,
    kJobWriteDpiColours = 10,
    kJobWriteReportRate = 11,
    kJobWriteSensorOptions = 12,
    kJobWritePowerOptions = 13,
    kJobResetDpi = 18,  // DPI defaults of the description, then stages and colours
    kJobFactoryReset = 20,
    kJobSoftwareCheck = 23,
    kJobFirmwareCheck = 24,
    kJobSoftwareDownload = 26,
    kJobFirmwareUpdate = 27,
};

bool IsKnownJob(int job);

// The parts of the active profile a job sends to the mouse, as the store records them
// while the mouse owes them (SettingsDatabase::MarkPendingWrite): the number of the job
// that sends the part. kJobWriteProfile stands for all of them. Empty for a job that
// sends no part of the profile.
std::vector<int> PendingPartsOf(DeviceJob job);
// Whether the job, once done, leaves the mouse with every part of the profile (a whole
// write, a factory reset).
bool SendsWholeProfile(DeviceJob job);
// The parts for the user: "key table, lighting".
std::string DescribePendingParts(const std::vector<int>& parts);

// Test runs of the program stop at a named point of a write (the environment variable
// WHISKER_KILL_AT names it) as if killed there; without it nothing happens.
void KillPoint(const char* name);

// The mouse a firmware image is meant for: its product, the USB ids and the connection
// seen when the update was checked. A transfer bound to it goes to no other.
struct FirmwareTarget {
    int device_type = 0;
    uint16_t vid = 0;
    uint16_t pid = 0;
    int mode = 0;

    bool operator==(const FirmwareTarget& o) const {
        return device_type == o.device_type && vid == o.vid && pid == o.pid && mode == o.mode;
    }
    bool operator!=(const FirmwareTarget& o) const { return !(*this == o); }
};

// One request to the worker. Arguments that do not belong to the job are ignored.
struct JobRequest {
    DeviceJob job = kJobInitialRead;
    // kJobWriteProfile: the profile that becomes the active one before it is written
    // (0 keeps the active one). The switch itself happens on the worker, so a write
    // already running finishes with the profile it started with.
    ProfileId profile = 0;
    // kJobOpenDevice: the product the user chose in the device list.
    int device_type = 0;
    // kJobWriteKeys: a button whose macro goes to the mouse before the key table (-1: none).
    int macro_key = -1;
    // kJobWriteLighting: the effect to make active and send (-1: the one shown).
    int light_mode = -1;
    // kJobFirmwareUpdate: the image to transfer, and the mouse it was checked for (when
    // set, the transfer is refused for any other).
    std::vector<uint8_t> firmware_image;
    std::optional<FirmwareTarget> firmware_target;
    // kJobFirmwareCheck: false reads the mouse's firmware version only, without asking the
    // update client to check online (a command that prints the version).
    bool check_online = true;

    static JobRequest Of(DeviceJob job);
    static JobRequest SwitchProfile(ProfileId profile);
    static JobRequest OpenDevice(int deviceType);
    static JobRequest WriteKeys(int macroKey);
    static JobRequest WriteLighting(int lightMode);
    static JobRequest ReadFirmwareVersion();
    static JobRequest FirmwareUpdate(std::vector<uint8_t> image, std::optional<FirmwareTarget> target = {});
};

// Why a command of a job did not reach the mouse.
enum class JobFailure {
    kNone,
    kNoDevice,    // no mouse of the selected product could be reached
    kDeviceGone,  // the mouse went away during the exchange
    kNoAnswer,    // nothing acknowledged the command
    kRefused,     // the mouse answered with an error status
    kLinkDown,    // the receiver lost its radio link to the mouse
    kNotRun,      // the worker stopped before the job could run
    kIncomplete,  // the job could not do what it was asked (e.g. no lighting row)
    // Firmware transfers only:
    kNeedsCable,     // the mouse is connected through its receiver, not its cable
    kDeviceChanged,  // the connected mouse is not the one the image was checked for
    kImageTooLarge,  // more than the upgrade interface's block numbers address
    kStore,          // the settings store could not be read or written; nothing more was sent
};

const char* DescribeJobFailure(JobFailure failure);

// What became of one request: done, or the first command that failed and why.
struct JobResult {
    DeviceJob job = kJobInitialRead;
    uint64_t ticket = 0;  // the number PostJob returned for the request
    JobFailure failure = JobFailure::kNone;
    uint8_t command = 0;  // the command byte of the failed frame, 0 when none was sent
    // kStore: what failed, for the user (the file, the cause, what to do).
    std::string detail{};

    bool Succeeded() const { return failure == JobFailure::kNone; }
    // One line for the user, e.g. "report rate (command 0x02): the mouse did not answer".
    std::string Describe() const;
};

// A user-facing name of a command byte ("report rate", "key table", ...).
std::string CommandName(uint8_t command);

}  // namespace whisker::session
