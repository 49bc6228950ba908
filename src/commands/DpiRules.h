#pragma once

// The DPI rules the performance page and the command line share: which values a stage
// may hold for a sensor, and where a value sits on the page's DPI slider.
namespace whisker::commands {

// A typed stage value made valid for the sensor: clamped to its limits, then taken down to
// the nearest value the sensor's scale can hold, so that what is stored is exactly what
// the mouse will run at and read back.
int SnapDpi(int sensorCode, int dpi);

// The slider position that shows `dpi`, and the DPI of a slider position (within the
// sensor's limits). For every value SnapDpi gives, the two are inverses.
int SliderPositionOfDpi(int sensorCode, int dpi);
int DpiOfSliderPosition(int sensorCode, int position);

}  // namespace whisker::commands
