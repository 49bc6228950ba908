#pragma once

#include <string>

#include "platform/Registry.h"

// The application's own registry values, under the key SOFTWARE\<application name>.
// Each holds a decimal integer as text; readers use a leading-integer parse, so missing
// or malformed text reads as 0.
namespace whisker {

inline constexpr const char* kRegLanguage = "LCID";
inline constexpr const char* kRegDeviceType = "DeviceType";
inline constexpr const char* kRegExitMode = "exit_mode";
inline constexpr const char* kRegAutorunMinimize = "autorun_minimize";

// "SOFTWARE\<application name>"
std::string ApplicationKeyPath();
// The registry file of the current application name.
platform::Registry ApplicationRegistry();

// Reads a value as an integer. A missing key is created (and reads as 0).
int ReadAppRegInt(const std::string& valueName);
// Writes a text value when the application key exists; otherwise nothing happens.
void WriteAppRegString(const std::string& valueName, const std::string& text);

// The selected product ("DeviceType"); 0 when never written. Never creates the key.
int GetStoredDeviceType();
void SetStoredDeviceType(int deviceType);

}  // namespace whisker
