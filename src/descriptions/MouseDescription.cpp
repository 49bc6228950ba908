/*
 * Reads the installed mouse descriptions through XmlDocument's cursor. EnterMouse loads a file and
 * steps into its mouse root, FindNext searches forward among the current siblings from just after
 * the last match, and EnterElement/LeaveElement step into an element and back out. Because
 * searches only go forward, every reader depends on the order of its FindNext calls.
 * LoadMouseDescription fills the interface's MouseDescription, ReadFactoryValues turns mouse_info
 * into configuration-key writes, and DamagedInstallationFile checks that the catalogue and each
 * listed description load.
 */
#include "descriptions/MouseDescription.h"

#include <cctype>

#include "descriptions/ConfigKeys.h"
#include "descriptions/ProductCatalogue.h"
#include "descriptions/XmlDocument.h"
#include "platform/Folders.h"

namespace whisker {

namespace {

bool IsOne(const XmlDocument& doc, const char* attribute) {
    return ParseDecimal(doc.GetAttribute(attribute)) == 1;
}

// Loads the file and enters its `mouse` root.
bool EnterMouse(XmlDocument& doc, const std::string& path) {
    // False when the file cannot be read or indexed, or when its single root is not mouse. On
    // success the cursor is inside mouse, before its first child.
    return doc.LoadFile(path) && doc.FindNext("mouse") && doc.EnterElement();
}

// "x1#x2#y": missing or malformed parts read as 0.
void ReadLine(const std::string& rect, KeyDescription& key) {
    int parts[3] = {};
    std::size_t start = 0;
    // Because start may equal the size, a trailing '#' yields one more part, which is empty and
    // reads 0. "120#180#45" gives a line from (120, 45) to (180, 45), and "120#180" puts it at y
    // 0.
    for (int i = 0; i < 3 && start <= rect.size(); ++i) {
        const std::size_t hash = rect.find('#', start);
        parts[i] =
            ParseDecimal(rect.substr(start, hash == std::string::npos ? std::string::npos : hash - start));
        if (hash == std::string::npos) {
            break;
        }
        start = hash + 1;
    }
    key.lineStart = Point{parts[0], parts[2]};
    key.lineEnd = Point{parts[1], parts[2]};
}

KeyDescription ReadKey(const XmlDocument& doc) {
    KeyDescription key;
    key.nameAttribute = doc.GetAttribute("name");
    key.name = ParseDecimal(key.nameAttribute);
    key.key_value = ParseDecimal(doc.GetAttribute("key_value"));
    key.direction = ParseDecimal(doc.GetAttribute("direction"));
    ReadLine(doc.GetAttribute("rect"), key);
    key.funcDescAttribute = doc.GetAttribute("func_desc");
    key.defaultText = ParseDecimal(key.funcDescAttribute);
    // A missing dashed attribute parses to 0, so the key is drawn solid; any non-zero number makes
    // solid 0.
    key.solid = ParseDecimal(doc.GetAttribute("dashed")) == 0 ? 1 : 0;
    key.funcType = ParseDecimal(doc.GetAttribute("func_type"));
    key.funcValue = ParseDecimal(doc.GetAttribute("func_value"));
    return key;
}

void ReadKeys(XmlDocument& doc, MouseDescription& description) {
    description.keys.clear();
    // Steps into mouse_key to collect each key child in document order, then back out so the next
    // search resumes after mouse_key.
    doc.EnterElement();
    while (doc.FindNext("key")) {
        description.keys.push_back(ReadKey(doc));
    }
    doc.LeaveElement();
}

void ReadLighting(XmlDocument& doc, MouseDescription& description) {
    // mouse_info is searched after whatever element the caller last found, so it is only seen when
    // it follows those elements.
    if (!doc.FindNext("mouse_info") || !doc.EnterElement()) {
        return;
    }
    if (doc.FindNext("light_info")) {
        description.defaultLightMode = ParseDecimal(doc.GetAttribute("default_light"));
        doc.EnterElement();
        for (int n = 1; n <= kLightModeSlots; ++n) {
            // Each light_n search starts after the last one found, so light_2 written before
            // light_1 is missed once light_1 has been found. Slots that are not found keep their
            // previous flag.
            if (doc.FindNext("light_" + std::to_string(n))) {
                description.lightModeEnabled[n - 1] = IsOne(doc, "enable");
            }
        }
        doc.LeaveElement();
    }
    doc.LeaveElement();
}

void ReadDpiStages(XmlDocument& doc, FactoryValues& values) {
    auto& writes = values.writes;
    // The description names the stage count's attribute as the key it fills.
    const std::string stageCount = doc.GetAttribute(config::kDpiCount);
    // default_dpi is stored as written. The single count text goes to both count keys, so the two
    // never disagree.
    writes.emplace_back(config::kDpiIndex, doc.GetAttribute("default_dpi"));
    writes.emplace_back(config::kDpiFlag, stageCount);
    writes.emplace_back(config::kDpiCount, stageCount);
    doc.EnterElement();
    for (int n = 1; n <= kDpiStageSlots; ++n) {
        if (!doc.FindNext("dpi_" + std::to_string(n))) {
            continue;  // that stage keeps the profile's value
        }
        // Element dpi_n fills stage n - 1: dpi_1 becomes dpi_group0_value and dpi_group0_rgb, and
        // the colour is stored as decimal text.
        writes.emplace_back(config::StageKey(n - 1, config::kStageValue), doc.GetAttribute("value"));
        writes.emplace_back(config::StageKey(n - 1, config::kStageRgb),
                            std::to_string(ColourAttributeToValue(doc.GetAttribute("color"))));
    }
    doc.LeaveElement();
}

// Runs with the cursor left on dpi_info, or before mouse_info's first child when there was none,
// so these elements are only found after it. Each later search also continues after the previous
// element found.
void ReadOtherFactoryValues(XmlDocument& doc, FactoryValues& values) {
    auto& writes = values.writes;
    if (doc.FindNext("report_rate")) {
        writes.emplace_back(config::kReportRate, doc.GetAttribute("default_value"));
    }
    for (const char* name : {config::kSleepLight, config::kMoveWakeup, config::kMoveCloseLight}) {
        if (doc.FindNext(name)) {
            writes.emplace_back(name, doc.GetAttribute("value"));
        }
    }
    if (doc.FindNext("lod")) {
        writes.emplace_back(config::kLiftoffHeight, doc.GetAttribute("value"));
        values.liftOffOptionValue = ParseDecimal(doc.GetAttribute("lod"));
    }
    if (doc.FindNext("button_respondtime")) {
        writes.emplace_back(config::kButtonRespondTime, doc.GetAttribute("value"));
    }
}

// One colour part: up to two hexadecimal digits from `offset`; a missing part is 0.
int HexPart(const std::string& digits, std::size_t offset) {
    int value = 0;
    // Reads at most two digits and stops at the first non-hexadecimal one: "FF8" gives 255 at
    // offset 0, 8 at offset 2 and 0 at offset 4, while "1G" gives 1.
    for (std::size_t i = offset; i < offset + 2 && i < digits.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(digits[i]);
        if (!std::isxdigit(c)) {
            break;
        }
        value = value * 16 + (std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return value;
}

// "the installation is damaged: the <what> '<path>' does not exist; reinstall Whisker", or
// "... is not a valid <what>" for a file that was read.
std::string DamagedFile(const std::string& path, const std::string& what) {
    // The file is read again only to tell a missing or oversized file, which ReadBoundedFile
    // refuses, from one that was read but did not parse.
    const platform::FileRefusal refusal = platform::ReadBoundedFile(path, XmlDocument::kMaxFileBytes).refusal;
    const std::string why = refusal == platform::FileRefusal::kNone
                                ? "'" + path + "' is not a valid " + what
                                : platform::DescribeRefusal(refusal, path, XmlDocument::kMaxFileBytes);
    return "the installation is damaged: the " + what + " " + why + "; reinstall Whisker";
}

}  // namespace

std::string DamagedInstallationFile(const std::string& moduleFolder) {
    const std::string cataloguePath = CataloguePath(moduleFolder);
    XmlDocument catalogue;
    // The catalogue must load and have config at the top. Its products are then read by
    // ReadCatalogue, and the first product whose description fails ends the check. An empty
    // product list passes.
    if (!catalogue.LoadFile(cataloguePath) || !catalogue.FindNext("config")) {
        return DamagedFile(cataloguePath, "product catalogue");
    }
    for (const ProductEntry& product : ReadCatalogue(moduleFolder).products) {
        const std::string path = MouseDescriptionPath(moduleFolder, product.device_attr);
        XmlDocument description;
        if (!EnterMouse(description, path)) {
            return DamagedFile(path, "mouse description");
        }
    }
    return {};
}

std::string MouseDescriptionPath(const std::string& moduleFolder, const std::string& deviceAttr) {
    return moduleFolder + "device/" + deviceAttr + ".xml";
}

bool LoadMouseDescription(const std::string& path, MouseDescription& description) {
    XmlDocument doc;
    if (!EnterMouse(doc, path)) {
        return false;
    }
    // Each element below is searched after the last one found; a missing one leaves the cursor
    // where it was, and the next search starts from there.
    if (doc.FindNext("image_file")) {
        description.picture = doc.GetAttribute("mouse_img");
    }
    if (doc.FindNext("menu")) {
        description.lightingPageShown = IsOne(doc, "light");
    }
    if (doc.FindNext("custom")) {
        description.dpiTipsShown = IsOne(doc, "show_dpitips");
        description.saveTipsShown = IsOne(doc, "show_savetips");
        description.liftOffOptionShown = IsOne(doc, "show_lod");
        description.sensorOptionShown = IsOne(doc, "show_sensor");
        description.responseTimeOptionShown = IsOne(doc, "show_respondtime");
    }
    if (doc.FindNext("firmware")) {
        description.firmwareUrl = doc.GetAttribute("url");
    }
    if (doc.FindNext("mouse_key")) {
        ReadKeys(doc, description);
    }
    ReadLighting(doc, description);
    return true;
}

FactoryValues ReadFactoryValues(const std::string& path, bool dpiOnly) {
    FactoryValues values;
    XmlDocument doc;
    if (!EnterMouse(doc, path) || !doc.FindNext("mouse_info") || !doc.EnterElement()) {
        return values;
    }
    if (doc.FindNext("dpi_info")) {
        ReadDpiStages(doc, values);
    }
    if (!dpiOnly) {
        ReadOtherFactoryValues(doc, values);
    }
    return values;
}

std::optional<std::string> ReadReportRateDefault(const std::string& path) {
    XmlDocument doc;
    // report_rate is searched from mouse_info's first child, so it is found here even when it
    // comes before dpi_info, where ReadFactoryValues would pass over it.
    if (!EnterMouse(doc, path) || !doc.FindNext("mouse_info") || !doc.EnterElement() ||
        !doc.FindNext("report_rate")) {
        return std::nullopt;
    }
    return doc.GetAttribute("default_value");
}

int ColourAttributeToValue(const std::string& attribute) {
    if (attribute.size() < 3 || attribute.size() > 7) {
        return 0;  // fewer than two or more than six digits
    }
    const std::string digits = attribute.substr(1);
    const int red = HexPart(digits, 0);
    const int green = HexPart(digits, 2);
    const int blue = HexPart(digits, 4);
    // Red goes in the low byte: "#FF8000" gives 128 * 256 + 255 = 33023.
    return blue * 65536 + green * 256 + red;
}

}  // namespace whisker
