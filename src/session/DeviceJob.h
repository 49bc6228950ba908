#pragma once

// The jobs of the device worker. Every read from and write to the mouse runs as one of
// them, one at a time, in the order they were posted.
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

}  // namespace whisker::session
