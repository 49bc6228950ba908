#include "commands/ConversionTables.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace whisker::commands {

namespace {

// ------------------------------------------------------------------ keys

struct KeyUsage {
    int key;
    uint8_t usage;
};

// Keys whose usage is not part of a contiguous run (the runs are in UsageOfKey).
constexpr KeyUsage kKeyUsages[] = {
    {0x30, 0x27},  // 0
    {0x0D, 0x28},       {0x1B, 0x29},       {0x08, 0x2A},          {0x09, 0x2B},
    {0x20, 0x2C},       {0xBD, 0x2D},       {0xBB, 0x2E},          {0xDB, 0x2F},
    {0xDD, 0x30},       {0xDC, 0x31},       {kKeyNonUsHash, 0x32}, {0xBA, 0x33},
    {0xDE, 0x34},       {0xC0, 0x35},       {0xBC, 0x36},          {0xBE, 0x37},
    {0xBF, 0x38},       {0x14, 0x39},                      // Caps Lock
    {0x2C, 0x46},       {0x91, 0x47},       {0x13, 0x48},  // Print Screen, Scroll Lock, Pause
    {0x2D, 0x49},       {0x24, 0x4A},       {0x21, 0x4B},          {0x2E, 0x4C},
    {0x23, 0x4D},       {0x22, 0x4E},       {0x27, 0x4F},          {0x25, 0x50},
    {0x28, 0x51},       {0x26, 0x52},  // arrows
    {0x90, 0x53},       {0x6F, 0x54},       {0x6A, 0x55},          {0x6D, 0x56},
    {0x6B, 0x57},       {0x6C, 0x58},       {0x60, 0x62},          {0x6E, 0x63},  // keypad 0 and .
    {0xE2, 0x64},       {0x5D, 0x65},  // non-US backslash, Application
    {0xA2, 0xE0},       {0xA0, 0xE1},       {0xA4, 0xE2},          {0x5B, 0xE3},  // left modifiers
    {0xA3, 0xE4},       {0xA1, 0xE5},       {0xA5, 0xE6},          {0x5C, 0xE7},  // right modifiers
    {0xFE, 0xAF},       {0x88, 0x88},       {0x89, 0x89},          {0x8A, 0x8A},
    {0x8B, 0x8B},  // International 2 to 5
    {kKeyOwn301, 0xEC}, {kKeyOwn302, 0xEB},
};

// A run of key codes mapped onto a run of usages.
struct KeyRun {
    int first_key;
    int last_key;
    uint8_t first_usage;
};

constexpr KeyRun kKeyRuns[] = {
    {0x41, 0x5A, 0x04},  // A to Z
    {0x31, 0x39, 0x1E},  // 1 to 9
    {0x70, 0x7B, 0x3A},  // F1 to F12
    {0x7C, 0x87, 0x68},  // F13 to F24
    {0x61, 0x69, 0x59},  // keypad 1 to 9
};

struct ModifierRow {
    int key;
    int usage;
    int bit;
};

constexpr ModifierRow kModifiers[] = {
    {0xA2, 0xE0, 0x01}, {0xA0, 0xE1, 0x02}, {0xA4, 0xE2, 0x04}, {0x5B, 0xE3, 0x08},
    {0xA3, 0xE4, 0x10}, {0xA1, 0xE5, 0x20}, {0xA5, 0xE6, 0x40}, {0x5C, 0xE7, 0x80},
};

// ------------------------------------------------------------------ sensors

constexpr SensorInfo kSensors[] = {
    {17, 50, 24000, 232, "24000", "50", 0},
    {21, 50, 32000, 240, "32000", "50", 0},
    {5, 50, 12000, 184, "12000", "50", 0},
    {25, 100, 30000, 174, "30000", "100", 0},
    {37, 100, 10000, 60, "10000", "100", 0},
    {38, 200, 10000, 59, "10000", "200", 0},
    {4, 100, 8000, 47, "8000", "100", 0},
    {80, 50, 42000, 612, "42000", "50", 0},
    {149, 100, 26000, 520, "26000", "100", 2},
    // The slider and its texts end at 32000 for this sensor; so does the clamp.
    {150, 100, 32000, 640, "32000", "100", 2},
    {16, 100, 4800, 48, "4800", "100", 0},
    {18, 100, 4800, 48, "4800", "100", 0},
    {53, 100, 16000, 160, "16000", "100", 0},
    {128, 100, 26000, 2600, "26000", "100", 0},
};
constexpr SensorInfo kUnknownSensor{};

// A sensor's DPI scale is piecewise linear. Encoding: for d >= from,
// code = min((d - base) / divisor + add, cap). Decoding: for p >= from,
// dpi = multiplier * (p - offset). The last segment whose `from` is reached applies.
constexpr int kNoCap = INT_MAX;

struct EncodeSegment {
    int from;
    int base;
    int divisor;
    int add;
    int cap;
};

struct DecodeSegment {
    int from;
    int multiplier;
    int offset;
};

struct DpiScale {
    int sensors[3];  // 0 ends the list; a scale without sensors is the default
    EncodeSegment encode[3];
    DecodeSegment decode[3];
    int segments;
};

// Every scale encodes and decodes as exact inverses on the values it can represent; a
// value between two of them is sent as the lower one. On 17/21 the 100-DPI run stops at
// 12000 (code 220), the last code before the 1000-DPI run starts at 13000 (code 221).
// Sensor 4 runs 100..3900 in steps of 100 (codes 1..39) and 4500..8000 in steps of 500
// (codes 40..47); sensor 38 runs 200..5000 in steps of 100 (codes 1..49) and
// 5500..10000 in steps of 500 (codes 50..59); 149 and 150 use the 50-DPI scale offset
// by one code like unknown sensors.
constexpr DpiScale kScales[] = {
    {{17, 21, 0},
     {{0, 0, 50, 0, kNoCap}, {10001, 10000, 100, 200, 220}, {13000, 13000, 1000, 221, kNoCap}},
     {{0, 50, 0}, {200, 100, 100}, {221, 1000, 208}},
     3},
    {{5, 0, 0}, {{0, 0, 50, 0, kNoCap}, {6401, 6400, 100, 128, kNoCap}}, {{0, 50, 0}, {129, 100, 64}}, 2},
    {{25, 0, 0},
     {{0, 0, 100, 0, kNoCap}, {16001, 16000, 1000, 160, kNoCap}},
     {{0, 100, 0}, {160, 1000, 144}},
     2},
    {{37, 0, 0}, {{0, 0, 100, 0, kNoCap}, {5001, 5000, 500, 50, kNoCap}}, {{0, 100, 0}, {50, 500, 40}}, 2},
    {{38, 0, 0}, {{0, 0, 100, -1, kNoCap}, {5001, 5000, 500, 49, kNoCap}}, {{0, 100, -1}, {50, 500, 39}}, 2},
    {{4, 0, 0}, {{0, 0, 100, 0, 39}, {4500, 4500, 500, 40, kNoCap}}, {{0, 100, 0}, {40, 500, 31}}, 2},
    {{80, 0, 0},
     {{0, 0, 50, -1, kNoCap}, {30001, 30000, 1000, 599, kNoCap}},
     {{0, 50, -1}, {600, 1000, 569}},
     2},
    {{149, 150, 0}, {{0, 0, 50, -1, kNoCap}}, {{0, 50, -1}}, 1},
    {{16, 18, 53}, {{0, 0, 100, 0, kNoCap}}, {{0, 100, 0}}, 1},
    {{128, 0, 0}, {{0, 0, 1, 0, kNoCap}}, {{0, 1, 0}}, 1},
};
constexpr DpiScale kDefaultScale{{0, 0, 0}, {{0, 0, 50, -1, kNoCap}}, {{0, 50, -1}}, 1};

const DpiScale& ScaleOf(int sensorCode) {
    for (const DpiScale& s : kScales) {
        if (std::find(std::begin(s.sensors), std::end(s.sensors), sensorCode) != std::end(s.sensors) &&
            sensorCode != 0) {
            return s;
        }
    }
    return kDefaultScale;
}

}  // namespace

uint8_t UsageOfKey(int keyCode) {
    for (const KeyRun& run : kKeyRuns) {
        if (keyCode >= run.first_key && keyCode <= run.last_key) {
            return static_cast<uint8_t>(run.first_usage + (keyCode - run.first_key));
        }
    }
    for (const KeyUsage& k : kKeyUsages) {
        if (k.key == keyCode) {
            return k.usage;
        }
    }
    return 0;
}

int KeyOfUsage(int usage) {
    if (usage <= 0) {
        return 0;
    }
    for (const KeyRun& run : kKeyRuns) {
        const int last = run.first_usage + (run.last_key - run.first_key);
        if (usage >= run.first_usage && usage <= last) {
            return run.first_key + (usage - run.first_usage);
        }
    }
    for (const KeyUsage& k : kKeyUsages) {
        if (k.usage == usage) {
            return k.key;
        }
    }
    return 0;
}

int ModifierBit(int codeOrUsage) {
    for (const ModifierRow& m : kModifiers) {
        if (m.key == codeOrUsage || m.usage == codeOrUsage) {
            return m.bit;
        }
    }
    return codeOrUsage;
}

bool IsMacroModifierKey(int keyCode) {
    return keyCode != 0x5C && std::any_of(std::begin(kModifiers), std::end(kModifiers),
                                          [&](const ModifierRow& m) { return m.key == keyCode; });
}

const SensorInfo& LookupSensor(int sensorCode) {
    for (const SensorInfo& s : kSensors) {
        if (s.sensor_code == sensorCode) {
            return s;
        }
    }
    return kUnknownSensor;
}

int DpiToCode(int sensorCode, int dpi) {
    const DpiScale& scale = ScaleOf(sensorCode);
    const EncodeSegment* seg = &scale.encode[0];
    for (int i = 1; i < scale.segments; ++i) {
        if (dpi >= scale.encode[i].from) {
            seg = &scale.encode[i];
        }
    }
    const int code = std::min((dpi - seg->base) / seg->divisor + seg->add, seg->cap);
    // Two bytes on the wire; a value below the scale is its first code.
    return std::clamp(code, 0, 0xFFFF);
}

int CodeToDpi(int sensorCode, int code) {
    const DpiScale& scale = ScaleOf(sensorCode);
    const DecodeSegment* seg = &scale.decode[0];
    for (int i = 1; i < scale.segments; ++i) {
        if (code >= scale.decode[i].from) {
            seg = &scale.decode[i];
        }
    }
    return seg->multiplier * (code - seg->offset);
}

}  // namespace whisker::commands
