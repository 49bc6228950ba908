#pragma once

#include <string>

// The rows the settings database holds, one struct per table that the system reads and
// writes. Texts are UTF-8. Field order follows the table's column order.
namespace whisker {

// `profile` of t_profile_data; 0 stands for no profile.
using ProfileId = int;

struct ProfileRecord {
    ProfileId profile = 0;
    std::string name;
    int status = 0;  // 1 for the active profile
    std::string app;
    int type = 0;
};

// What a key assignment's macro_type says the button does; macro_value (and macro_value2)
// say which one. The device command layer turns the same numbers into key-table slots.
enum KeyFunctionType : int {
    kMouseFunction = 1,
    kKeyCombination = 2,  // value: HID keyboard usage; value2: modifier byte
    kMultimedia = 3,
    kMacroFunction = 4,  // value: the macro's id; the description: its name
    kDpiFunction = 5,
    kSpecialFunction = 6,
    kFireKey = 7,  // value: interval; value2: count
    kSystemFunction = 8,
    kDisabled = 9,  // value 1
};

// One button's function in one profile. A button without a row has the factory function
// of its mouse description; a row is only stored while macro_value or macro_value2 is set.
struct KeyAssignment {
    int key_id = 0;
    ProfileId profile = 0;
    int fn_layer = 0;
    int key_code = 0;
    int layout_value = 0;
    std::string layout_desc;
    int macro_type = 0;
    int macro_value = 0;
    int macro_value2 = 0;
    int macro_value3 = 0;
    std::string macro_desc;
};

inline constexpr int kLightColourCount = 7;

// One lighting mode of one profile; the row with status 1 is the profile's active effect.
struct LightSetting {
    int light_id = 0;
    ProfileId profile = 0;
    std::string name;
    int mode = 0;
    int brightness = 0;
    int speed = 0;
    int direction = 0;
    int colorful = 0;
    int colorindex = 0;
    int color_value[kLightColourCount] = {};  // color_value1 .. color_value7
    int config_func = 0;
    int reserved = 0;
    int status = 0;
};

// A macro of the product database; macros belong to no profile.
struct Macro {
    int macro_id = 0;
    std::string name;
    int play_type = 0;
    int play_times = 1;
    int delay_type = 1;
    int delay_time = 0;
};

// One event of a macro. delay_time is the event's time stamp in the recording list.
struct MacroEvent {
    int record_id = 0;
    int macro_id = 0;
    int type = 0;
    int record_index = 0;
    int value = 0;
    int delay_time = 0;
    std::string desc;
};

}  // namespace whisker
