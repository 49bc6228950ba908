/*
 * Sends the device worker's settings writes. Each Send method reads the profile's values through
 * ConfigInt, builds its frame with the frame builders and passes it to Send. Send refuses once a
 * store operation of the job has failed or the worker is stopping; otherwise it transacts the
 * frame through the device manager, and on failure traces the text and reports the reason to the
 * hooks. BeginSnapshot copies the profile's stored configuration so that ConfigInt answers from
 * the copy until EndSnapshot. SendKeyTable may first send one button's macro, so those packets go
 * out before the table that refers to it.
 */
#include "commands/DeviceCommands.h"

#include "commands/KeyTable.h"
#include "commands/ReadBack.h"
#include "descriptions/ConfigKeys.h"
#include "descriptions/ProductCatalogue.h"
#include "platform/TraceLog.h"
#include "storage/Schema.h"

namespace whisker::commands {

namespace {

// The trace texts of failed writes, as the support team searches trace files for them.
constexpr const char* kReportRateFailed = "0x02: 设置回报率失败";
constexpr const char* kDpiColoursFailed = "0x04: 设置鼠标DPI颜色数据失败";
constexpr const char* kLightingFailed = "0x05: 设置灯光模式失败";
constexpr const char* kSensorFailed = "0x02: 设置高级参数失败";
constexpr const char* kPowerFailed = "0x07: 设置睡眠时间、移动关闭灯效使能";
constexpr const char* kMacroFailed = "0x08: 设置按键宏数据失败!";
constexpr const char* kKeyTableFailed = "0x09: 设置按键功能失败";

}  // namespace

DeviceCommands::DeviceCommands(link::DeviceManager& manager, SettingsDatabase& store, CommandHooks hooks)
    : manager_(manager), store_(store), hooks_(std::move(hooks)) {}

// The snapshot answers only for its own profile and only for keys it holds; any other profile or
// key is read from the store at the time of the call.
int DeviceCommands::ConfigInt(ProfileId profile, const std::string& key) {
    if (profile == snapshotProfile_) {
        const auto found = snapshot_.find(key);
        if (found != snapshot_.end()) {
            return ParseDecimal(found->second);
        }
    }
    std::string text;
    store_.GetConfigValue(profile, key, text);
    return ParseDecimal(text);
}

// All default-configuration keys are read under one store lock, so the copy reflects a single
// state of the store. A key the store has no value for is left out of the copy and is read live
// later by ConfigInt.
void DeviceCommands::BeginSnapshot(ProfileId profile) {
    snapshot_.clear();
    snapshotProfile_ = profile;
    size_t count = 0;
    const schema::ConfigDefault* defaults = schema::DefaultConfiguration(&count);
    StoreLock lock(store_);
    for (size_t i = 0; i < count; ++i) {
        std::string value;
        if (store_.GetConfigValue(profile, defaults[i].key, value)) {
            snapshot_[defaults[i].key] = value;
        }
    }
}

// Profile 0 marks that no snapshot is active; because the map is also cleared, ConfigInt falls
// through to the store even for profile 0.
void DeviceCommands::EndSnapshot() {
    snapshot_.clear();
    snapshotProfile_ = 0;
}

void DeviceCommands::ReportFailure(uint8_t command, link::TransactFailure why, bool shown) {
    if (hooks_.on_failed) {
        hooks_.on_failed(command, why, shown);
    }
}

// The checks run in this order. A failed store read stops the send without calling the hook. A
// stop request is reported as kNoDevice with shown false. Only a transaction that was attempted
// and failed gets the caller's trace text and its own failure reason.
bool DeviceCommands::Send(CommandFrame command, const char* failureText, bool shown) {
    const uint8_t code = command.frame[link::kReqCommand];
    if (StoreFailed()) {
        TraceLog(2, "command 0x%02X not sent: its values could not be read from the store", code);
        return false;
    }
    if (hooks_.should_stop && hooks_.should_stop()) {
        TraceLog(2, "command 0x%02X not sent: the worker is stopping", code);
        ReportFailure(code, link::TransactFailure::kNoDevice, false);
        return false;
    }
    const link::Outcome sent = manager_.Transact(command.frame, command.transfer);
    if (sent) {
        return true;
    }
    if (failureText != nullptr) {
        TraceLog(2, "%s", failureText);
    }
    ReportFailure(code, sent.Failure(), shown);
    return false;
}

// Bypasses Send: no store-failure or stop check, and failures are neither traced nor reported.
// `reply` is assigned the frame as it stands after the transaction even when it failed, so callers
// read it only on true.
bool DeviceCommands::Read(uint8_t command, link::ReportFrame& reply) {
    CommandFrame c = ReadFrame(command);
    const bool ok = static_cast<bool>(manager_.Transact(c.frame, c.transfer));
    reply = c.frame;
    return ok;
}

bool DeviceCommands::SendReportRate(ProfileId profile) {
    return Send(ReportRateFrame(ConfigInt(profile, config::kReportRate)), kReportRateFailed, true);
}

// Reads kStageCount stage values plus the selected index and stage count. The sensor limits come
// from the caller rather than the store.
bool DeviceCommands::SendDpiStages(ProfileId profile, const DpiLimits& limits) {
    std::array<int, kStageCount> dpi{};
    for (int i = 0; i < kStageCount; ++i) {
        dpi[static_cast<size_t>(i)] = ConfigInt(profile, config::StageKey(i, config::kStageValue));
    }
    const CommandFrame c = DpiStagesFrame(ConfigInt(profile, config::kDpiIndex),
                                          ConfigInt(profile, config::kDpiCount), dpi, limits);
    // The stages have always shared the report-rate text in the trace.
    return Send(c, kReportRateFailed, true);
}

bool DeviceCommands::SendDpiColours(ProfileId profile) {
    std::array<int, kStageCount> colours{};
    for (int i = 0; i < kStageCount; ++i) {
        colours[static_cast<size_t>(i)] = ConfigInt(profile, config::StageKey(i, config::kStageRgb));
    }
    return Send(DpiColoursFrame(colours), kDpiColoursFailed, true);
}

// The active mode is written before the row is read, so it stays changed even when the row is
// missing and nothing is sent. That false return, and one for a mode LightingFrame rejects, never
// reach the failure hook.
bool DeviceCommands::SendLighting(ProfileId profile, int lightMode) {
    LightSetting light;
    {
        StoreLock lock(store_);
        store_.SetActiveLightMode(profile, lightMode);
        if (!store_.GetLight(profile, lightMode, light)) {
            return false;
        }
    }
    const std::optional<CommandFrame> c = LightingFrame(light);
    if (!c) {
        TraceLog(2, "lighting mode %d is not one the mouse knows; nothing sent", light.mode);
        return false;
    }
    return Send(*c, kLightingFailed, true);
}

bool DeviceCommands::SendSensorOptions(ProfileId profile) {
    return Send(SensorOptionsFrame(ConfigInt(profile, config::kLiftoffHeight),
                                   ConfigInt(profile, config::kSensorFlag)),
                kSensorFailed, true);
}

bool DeviceCommands::SendPowerOptions(ProfileId profile) {
    const CommandFrame c = PowerOptionsFrame(
        ConfigInt(profile, config::kSleepLight), ConfigInt(profile, config::kMoveWakeup),
        ConfigInt(profile, config::kMoveCloseLight), ConfigInt(profile, config::kButtonRespondTime));
    return Send(c, kPowerFailed, true);
}

// The macro and its events are read under one lock, and a missing macro returns before anything is
// sent. MacroPackets yields nothing when the records exceed kMaxMacroRecords, and the refusal hook
// then gets the record count.
MacroSendResult DeviceCommands::SendMacro(int keyIndex, int macroId) {
    std::vector<MacroEvent> events;
    {
        StoreLock lock(store_);
        Macro macro;
        if (!store_.GetMacro(macroId, macro)) {
            return MacroSendResult::kNoSuchMacro;
        }
        store_.ListMacroEvents(macroId, events);
    }
    const std::vector<MacroRecord> records = EncodeMacroForDevice(events);
    const std::optional<std::vector<CommandFrame>> packets = MacroPackets(keyIndex, records);
    if (!packets) {
        TraceLog(2, "0x08: macro %d has %d events, more than the %d one button can hold; not sent", macroId,
                 static_cast<int>(records.size()), static_cast<int>(kMaxMacroRecords));
        if (hooks_.on_macro_refused) {
            hooks_.on_macro_refused(keyIndex, macroId, records.size());
        }
        return MacroSendResult::kTooLong;
    }
    bool last = false;
    for (const CommandFrame& packet : *packets) {
        // A lost packet is traced; the next one still goes, the firmware resynchronises
        // on the next first packet.
        last = Send(packet, kMacroFailed, false);
    }
    // Only the last packet's acknowledgement decides the result. If packet 2 of 3 fails and packet
    // 3 is acknowledged, the result is still kSent.
    return last ? MacroSendResult::kSent : MacroSendResult::kNotAcknowledged;
}

// The pending macro is sent only for a layer-0 row of that button bound to the macro function
// whose macro exists. The outcome of SendMacro is ignored, and the key table is sent either way.
// The same lookup also feeds BuildKeyTable.
bool DeviceCommands::SendKeyTable(ProfileId profile, int pendingMacroKey) {
    std::vector<KeyAssignment> rows;
    store_.ListKeyAssignments(profile, rows);
    const MacroLookup macros = [this](int macroId) -> std::optional<Macro> {
        Macro m;
        return store_.GetMacro(macroId, m) ? std::optional<Macro>(m) : std::nullopt;
    };
    if (pendingMacroKey >= 0) {
        for (const KeyAssignment& a : rows) {
            if (a.fn_layer == 0 && a.macro_type == kMacroFunction && a.key_code == pendingMacroKey &&
                macros(a.macro_value)) {
                SendMacro(pendingMacroKey, a.macro_value);
                break;
            }
        }
    }
    return Send(KeyTableFrame(BuildKeyTable(rows, macros)), kKeyTableFailed, true);
}

// A null trace text means a failure is not traced, and shown is false.
bool DeviceCommands::SendFactoryReset() {
    return Send(FactoryResetFrame(), nullptr, false);
}

bool DeviceCommands::SendLightingControl() {
    return Send(LightingControlFrame(), nullptr, false);
}

}  // namespace whisker::commands
