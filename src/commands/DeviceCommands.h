#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "commands/MacroEncoding.h"
#include "commands/SettingsFrames.h"
#include "device_link/DeviceManager.h"
#include "device_link/Transaction.h"
#include "storage/SettingsDatabase.h"

// The settings writes of the device worker: each reads the profile's values from the
// store (or from the snapshot its job took when it started), builds its frame and sends
// it to the current device. A command the mouse does not acknowledge is traced and handed
// to the failure hook with the reason; the store keeps what the user set and nothing is
// retried.
namespace whisker::commands {

struct CommandHooks {
    // A command was not acknowledged, for the reason given. `shown` is true for the
    // settings and key-table writes whose failure the frame shows (the receiver's link
    // mark); false for macro packets and the two steps of a factory reset.
    std::function<void(uint8_t command, link::TransactFailure why, bool shown)> on_failed;
    // The worker is stopping: a command not yet sent is skipped (and reported as failed).
    std::function<bool()> should_stop;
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

    // Reads every configuration value of `profile` now; until EndSnapshot the sends for
    // that profile use these values, so one job never mixes values stored before and
    // after a change made while it runs. Worker only.
    void BeginSnapshot(ProfileId profile);
    void EndSnapshot();

    // Marks the start of a job. Once a store operation of the job's thread has failed
    // since, no settings frame is sent: a value that could not be read is never sent as
    // a made-up one (a zero the mouse would turn into its lowest setting).
    void BeginJob() { storeCheck_ = StoreCheck(); }
    bool StoreFailed() const { return storeCheck_.Failed(); }
    std::string StoreFailure() const { return storeCheck_.What(); }

private:
    bool Send(CommandFrame command, const char* failureText, bool shown);
    int ConfigInt(ProfileId profile, const std::string& key);
    void ReportFailure(uint8_t command, link::TransactFailure why, bool shown);

    link::DeviceManager& manager_;
    SettingsDatabase& store_;
    CommandHooks hooks_;
    StoreCheck storeCheck_;
    ProfileId snapshotProfile_ = 0;
    std::map<std::string, std::string> snapshot_;
};

}  // namespace whisker::commands
