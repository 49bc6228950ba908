#pragma once

#include <cstdint>
#include <string>

// The translations between what the user picks and what the mouse's firmware takes:
// key codes to HID keyboard usages, modifiers to their bit in the HID modifier byte, and
// DPI values to the 16-bit codes of each sensor's scale.
namespace whisker::commands {

// Key codes of the system's own for keys that have no virtual-key code.
inline constexpr int kKeyNonUsHash = 666;
inline constexpr int kKeyOwn301 = 301;
inline constexpr int kKeyOwn302 = 302;

// HID keyboard usage of a key code (a Windows virtual-key code or one of the system's own
// codes above); 0 for a key the mouse cannot send.
uint8_t UsageOfKey(int keyCode);

// The key code that UsageOfKey maps onto `usage` (the first in the tables: letters, digits
// and F-keys of the main block, left modifiers); 0 for none.
int KeyOfUsage(int usage);

// Bit of a modifier in the HID modifier byte, from its key code or its HID usage. Any
// other value comes back unchanged (0 gives 0), so a plain usage passes through.
int ModifierBit(int codeOrUsage);

// True for the key codes that travel as modifier records in a macro: the four left
// modifiers and right Ctrl, Shift and Alt. Right Windows is sent as a plain key.
bool IsMacroModifierKey(int keyCode);

// What the firmware needs to know of a sensor: the DPI limits that command 0x03 clamps
// to, and how the performance page's slider is scaled for it.
struct SensorInfo {
    int sensor_code = 0;  // 0 for the row used by unknown sensors
    int dpi_min = 50;
    int dpi_max = 26000;
    int slider_max_position = 520;
    const char* max_text = "26000";
    const char* step_text = "50";
    int slider_scale = 0;  // 0 leaves the slider's scale field as it is
};

// The row of a sensor code; unknown codes get the defaults (50 to 26000).
const SensorInfo& LookupSensor(int sensorCode);

// A DPI value as the sensor's 16-bit code, and back.
int DpiToCode(int sensorCode, int dpi);
int CodeToDpi(int sensorCode, int code);

}  // namespace whisker::commands
