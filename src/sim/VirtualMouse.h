#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The firmware of a simulated mouse: what it is, the settings it holds, and how it answers
// each command. It knows nothing of USB; the transport hands it frames that passed
// CheckFrame and delivers its replies.
namespace whisker::sim {

using Report = std::vector<uint8_t>;  // an input report as delivered (no report number)
inline constexpr size_t kInputReportSize = 64;

struct MouseIdentity {
    std::string device_id;               // 4 characters, as the catalogue knows them
    uint16_t firmware_version = 0x0105;  // also answered by 0x20 as high byte, low byte
    uint8_t sensor_code = 17;
    uint8_t rate_capability = 0x20;
};

struct MouseSettings {
    uint8_t report_rate = 1;
    uint8_t dpi_stage = 0x26;              // high nibble current stage, low nibble number of stages
    std::array<uint16_t, 12> dpi_codes{};  // X and Y code of each of six stages
    std::array<uint8_t, 18> dpi_colours{};
    uint8_t light_mode = 4;
    uint8_t light_level = 0x33;  // brightness in the high nibble, speed in the low one
    std::array<uint8_t, 21> light_colours{};
    uint8_t liftoff = 1;
    std::array<uint8_t, 2> sensor_options{};
    std::array<uint8_t, 4> power{};
    std::array<uint8_t, 27> key_table{};
    std::map<int, std::vector<uint8_t>> macros;  // key index -> 4-byte event records

    // The settings the firmware starts with and returns to on a factory reset when its
    // product gives none of its own (FactoryFromDescription).
    static MouseSettings Factory();
};

// The sensor's DPI code of `dpi` as this firmware's sensor takes it (50 DPI steps to
// 10000, 100 DPI steps to 12000, 1000 DPI steps above).
uint16_t SensorCodeOfDpi(int dpi);

struct Battery {
    uint8_t status = 1;
    uint8_t level = 100;
};

class VirtualMouse {
public:
    explicit VirtualMouse(MouseIdentity identity, MouseSettings factory = MouseSettings::Factory());

    // Acts on a frame that passed CheckFrame and returns the reply (status in byte 1).
    // `linkState` goes into the device-information reply.
    Report Execute(const uint8_t* frame, size_t length, uint8_t linkState = 1);

    // The DPI button: the next stage becomes current. Returns the 0xC2 report it sends.
    Report PressDpiButton();

    const MouseIdentity& Identity() const { return identity_; }
    MouseIdentity& Identity() { return identity_; }
    const MouseSettings& Settings() const { return settings_; }
    const MouseSettings& FactorySettings() const { return factory_; }
    MouseSettings& Settings() { return settings_; }
    Battery& BatteryState() { return battery_; }
    const Battery& BatteryState() const { return battery_; }
    bool Powered() const { return powered_; }
    void SetPowered(bool on) { powered_ = on; }

private:
    Report ReplyTo(uint8_t command, uint8_t status) const;
    uint8_t ApplySetting(const uint8_t* frame);
    uint8_t ApplyLighting(const uint8_t* frame);
    uint8_t ApplyMacroPacket(const uint8_t* frame);
    void FillReadReply(uint8_t command, Report& reply, uint8_t linkState) const;

    MouseIdentity identity_;
    MouseSettings factory_;
    MouseSettings settings_;
    Battery battery_;
    bool powered_ = true;
    // Macro data in several packets is gathered here until its last packet.
    std::vector<uint8_t> macroBuffer_;
    int macroNextPacket_ = 0;
};

}  // namespace whisker::sim
