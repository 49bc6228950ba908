#pragma once

#include <cstdint>
#include <functional>

#include "commands/MacroEncoding.h"
#include "commands/SettingsFrames.h"
#include "device_link/DeviceManager.h"
#include "storage/SettingsDatabase.h"

// The settings writes of the device worker: each reads the profile's values from the
// store at the moment it runs, builds its frame and sends it to the current device. A
// command the mouse does not acknowledge is traced and handed to the failure hook; the
// store keeps what the user set and nothing is retried.
namespace whisker::commands {

struct CommandHooks {
    // The mouse did not acknowledge a settings or key-table write.
    std::function<void()> on_failed;
    // A button's macro was not sent because the firmware cannot take it.
    std::function<void(int keyIndex, int macroId, size_t records)> on_macro_refused;
};

enum class MacroSendResult { kSent, kNotAcknowledged, kTooLong, kNoSuchMacro };

class DeviceCommands {
public:
    DeviceCommands(link::DeviceManager& manager, SettingsDatabase& store, CommandHooks hooks = {});

    bool SendReportRate(ProfileId profile);
    bool SendDpiStages(ProfileId profile, const DpiLimits& limits);
    bool SendDpiColours(ProfileId profile);
    // Makes `lightMode` the profile's active mode and sends its row; false without a row.
    bool SendLighting(ProfileId profile, int lightMode);
    bool SendSensorOptions(ProfileId profile);
    bool SendPowerOptions(ProfileId profile);

    // The key table, preceded by the macro of `pendingMacroKey` (-1 for none) when that
    // button has one bound.
    bool SendKeyTable(ProfileId profile, int pendingMacroKey);
    MacroSendResult SendMacro(int keyIndex, int macroId);

    // The two steps of a factory reset; their failures are not reported to the hook.
    bool SendFactoryReset();
    bool SendLightingControl();

    // A read request; `reply` holds the answer when the result is true.
    bool Read(uint8_t command, link::ReportFrame& reply);

private:
    bool Send(CommandFrame command, const char* failureText, bool reportFailure);
    int ConfigInt(ProfileId profile, const std::string& key);
    void ReportFailure();

    link::DeviceManager& manager_;
    SettingsDatabase& store_;
    CommandHooks hooks_;
};

}  // namespace whisker::commands
