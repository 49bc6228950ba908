#include "commands/DpiRules.h"

#include <algorithm>

#include "commands/ConversionTables.h"

namespace whisker::commands {

namespace {

// Sensors whose slider has a scale of its own: one position per 50 DPI from 0, and for
// sensor 80 one per 1000 above 30000. Every other sensor's slider position is its code.
struct SliderScale {
    int sensor_code;  // 0: sensors missing from the sensor table
    int split_position;
    int split_dpi;
    int high_step;
};

constexpr SliderScale kSliderScales[] = {
    {80, 600, 30000, 1000},
    {0, 0, 0, 0},
};

const SliderScale* OwnSliderScale(int sensorCode) {
    const bool known = LookupSensor(sensorCode).sensor_code != 0;
    for (const SliderScale& s : kSliderScales) {
        if (s.sensor_code == (known ? sensorCode : 0)) {
            return &s;
        }
    }
    return nullptr;
}

int ClampToSensor(int sensorCode, int dpi) {
    const SensorInfo& sensor = LookupSensor(sensorCode);
    return std::clamp(dpi, sensor.dpi_min, sensor.dpi_max);
}

}  // namespace

int SnapDpi(int sensorCode, int dpi) {
    const int clamped = ClampToSensor(sensorCode, dpi);
    return CodeToDpi(sensorCode, DpiToCode(sensorCode, clamped));
}

int SliderPositionOfDpi(int sensorCode, int dpi) {
    const SliderScale* own = OwnSliderScale(sensorCode);
    if (own == nullptr) {
        return DpiToCode(sensorCode, dpi);
    }
    if (own->split_position > 0 && dpi > own->split_dpi) {
        return (dpi - own->split_dpi) / own->high_step + own->split_position;
    }
    return dpi / 50;
}

int DpiOfSliderPosition(int sensorCode, int position) {
    const SliderScale* own = OwnSliderScale(sensorCode);
    int dpi = 0;
    if (own == nullptr) {
        dpi = CodeToDpi(sensorCode, position);
    } else if (own->split_position > 0 && position > own->split_position) {
        dpi = own->split_dpi + own->high_step * (position - own->split_position);
    } else {
        dpi = 50 * position;
    }
    return ClampToSensor(sensorCode, dpi);
}

}  // namespace whisker::commands
