/*
 * Holds the fixed table of lighting modes and seeds a profile's lighting rows from it.
 * SeedProfileLights holds the store lock, leaves alone any profile that already has rows, and in
 * one transaction adds a factory row for each mode whose enableSlot flag is set. It then marks the
 * description's default mode active.
 */
#include "storage/LightingDefaults.h"

#include <algorithm>
#include <iterator>

#include "storage/SQLiteAutoTransaction.h"

namespace whisker {

namespace {

// Fields are mode, stored name, config_func, name text and enable slot. For example, 0x813
// combines the colour-slot, palette, speed and brightness flags.
constexpr LightModeInfo kModes[] = {
    {1, "流光", 0x003, 280, 0}, {2, "呼吸", 0x813, 281, 1},     {3, "常亮", 0x011, 282, 2},
    {4, "霓虹", 0x003, 283, 3}, {5, "七彩波浪", 0x003, 284, 4}, {0, "关闭", 0x000, 285, 5},
};

// Red, green, blue, cyan, yellow, magenta, white in the store's blue-green-red order.
constexpr int kSeedColours[kLightColourCount] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00,
                                                 0x00FFFF, 0xFF00FF, 0xFFFFFF};

LightSetting SeedRow(ProfileId profile, const LightModeInfo& m) {
    LightSetting s;
    s.profile = profile;
    s.name = m.storedName;
    s.mode = m.mode;
    s.brightness = kLightLevelMax;
    s.speed = 2;
    s.colorful = 1;
    std::copy(std::begin(kSeedColours), std::end(kSeedColours), s.color_value);
    s.config_func = m.configFunc;
    // The reserved column carries the mode's name text number.
    s.reserved = m.nameText;
    return s;
}

}  // namespace

const LightModeInfo* LightModes(std::size_t* count) {
    *count = std::size(kModes);
    return kModes;
}

const LightModeInfo* LightModeOf(int mode) {
    for (const LightModeInfo& m : kModes) {
        if (m.mode == mode) {
            return &m;
        }
    }
    return nullptr;
}

void SeedProfileLights(SettingsDatabase& store, ProfileId profile, const MouseDescription& description) {
    StoreLock lock(store);
    if (store.CountLights(profile) >= 1) {
        return;
    }
    // All the rows or none: a profile with some of its modes would never be seeded again.
    SQLiteAutoTransaction transaction(&store);
    for (const LightModeInfo& m : kModes) {
        if (description.lightModeEnabled[m.enableSlot]) {
            store.AddLight(SeedRow(profile, m));
        }
    }
    // If the default mode is not enabled it has no row, so no mode becomes active.
    store.SetActiveLightMode(profile, description.defaultLightMode);
    transaction.End();
}

}  // namespace whisker
