#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// A mouse description (device/<device_attr>.xml in the module folder): what one product
// offers, read-only. It names the product's picture, which pages and options exist, its
// buttons with their place on the picture and their factory functions, its lighting modes,
// and the factory values of its settings.
namespace whisker {

inline constexpr int kLightModeSlots = 6;
inline constexpr int kDpiStageSlots = 6;

struct Point {
    int x = 0;
    int y = 0;
};

// One `key` element: a button of the mouse.
struct KeyDescription {
    int name = 0;       // language text id of the button's name
    int key_value = 0;  // the button's number: list item, store key_code, device key slot
    int direction = 0;  // side of the label on the picture
    Point lineStart;    // the label line (x1, y) .. (x2, y)
    Point lineEnd;
    int defaultText = 0;  // language text id of the factory function's name
    int solid = 1;        // 1 for a solid label line (dashed absent or 0), else 0
    // The factory function, as a key assignment would hold it.
    std::string nameAttribute;  // `name` as written (layout_desc of the factory assignment)
    int funcType = 0;
    int funcValue = 0;
    std::string funcDescAttribute;  // `func_desc` as written (macro_desc of the factory assignment)
};

// The parts of a description the user interface shows. Loading only overwrites what the
// file gives; everything else keeps its previous value.
struct MouseDescription {
    std::string picture;
    // Feature flags: on until a description says otherwise (a flag it gives is on only
    // when it is 1).
    bool lightingPageShown = true;
    bool dpiTipsShown = true;
    bool saveTipsShown = true;
    bool liftOffOptionShown = true;
    bool sensorOptionShown = true;
    bool responseTimeOptionShown = true;
    std::string firmwareUrl;
    std::vector<KeyDescription> keys;  // document order
    int defaultLightMode = 0;
    bool lightModeEnabled[kLightModeSlots] = {};
    int liftOffOptionValue = 0;
};

// Path of a product's description inside a module folder (which ends in '/').
std::string MouseDescriptionPath(const std::string& moduleFolder, const std::string& deviceAttr);

// Empty when the catalogue of `moduleFolder` and the description of every product it lists
// can be read; otherwise a sentence for the user naming the first file that cannot ("the
// installation is damaged: the mouse description '<path>' does not exist; reinstall
// Whisker"). Without them no mouse could be recognised or would have any buttons.
std::string DamagedInstallationFile(const std::string& moduleFolder);

// Reads the file into `description`. False, with `description` untouched, when the file
// cannot be loaded or its root is not `mouse`. Elements are searched in the order
// image_file, menu, custom, firmware, mouse_key, mouse_info, each after the previous one
// found; one out of that order is not seen.
bool LoadMouseDescription(const std::string& path, MouseDescription& description);

// The factory values a profile receives, as (configuration key, value text) writes in the
// order they apply. With `dpiOnly` only the DPI stages. Values are the attribute texts,
// colours converted to the stored form. Empty when the file cannot be loaded, its root
// is not `mouse` or it has no `mouse_info`.
struct FactoryValues {
    std::vector<std::pair<std::string, std::string>> writes;
    std::optional<int> liftOffOptionValue;  // `lod` / `lod`, when that element was read
};
FactoryValues ReadFactoryValues(const std::string& path, bool dpiOnly);

// `report_rate` / `default_value` alone; nothing when the file or element is missing.
std::optional<std::string> ReadReportRateDefault(const std::string& path);

// A colour attribute ("#RRGGBB"; the first character is skipped whatever it is) as the
// stored 24-bit value with red in the low byte. Two to six digits are read as the pairs
// RR, GG, BB with missing parts 0; any other count gives 0.
int ColourAttributeToValue(const std::string& attribute);

}  // namespace whisker
