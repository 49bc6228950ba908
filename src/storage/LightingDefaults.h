#pragma once

#include "descriptions/MouseDescription.h"
#include "storage/SettingsDatabase.h"

// The lighting modes a profile can hold and the rows a profile gets when it has none: one
// per mode the mouse description enables, in this order, with the factory effect. Both
// front ends seed through here, so a profile's lighting looks the same whoever made it.
namespace whisker {

// What a row's config_func says the mode uses.
inline constexpr int kLightUsesBrightness = 0x001;
inline constexpr int kLightUsesSpeed = 0x002;
inline constexpr int kLightUsesPalette = 0x010;      // one colour from the palette
inline constexpr int kLightUsesColourSlots = 0x800;  // all seven colour slots
inline constexpr int kLightLevelMax = 4;             // brightness and speed go 0 .. 4

struct LightModeInfo {
    int mode;
    const char* storedName;  // the name rows carry in every database
    int configFunc;
    int nameText;    // language text of the mode's name
    int enableSlot;  // index into the description's light_1 .. light_6 flags
};

// Every mode, in seeding order; `count` receives the number of entries.
const LightModeInfo* LightModes(std::size_t* count);
// The entry of a mode number, or null.
const LightModeInfo* LightModeOf(int mode);

// Gives `profile` its lighting rows when it has none, and makes the description's default
// mode active. Runs under the store lock; a profile that has rows is left alone.
void SeedProfileLights(SettingsDatabase& store, ProfileId profile, const MouseDescription& description);

}  // namespace whisker
