#include "exchange/ExchangeChecks.h"

#include <algorithm>
#include <initializer_list>

#include "exchange/ProfileExchange.h"
#include "settings/ExchangeRules.h"
#include "settings/WholeNumber.h"

namespace whisker::exchange {

namespace {

using settings::ExchangeRow;

// Checks the numeric attributes of the current element, in the order given.
std::string RowProblem(const XmlDocument& doc, ExchangeRow row,
                       std::initializer_list<const char*> attributes) {
    for (const char* attribute : attributes) {
        // An attribute the file leaves out is read as the reader's default, as ever; one
        // that is there must follow its rule, even when empty.
        if (!doc.HasAttribute(attribute))
            continue;
        std::string problem;
        if (!settings::CheckAttribute(attribute, doc.GetAttribute(attribute),
                                      *settings::AttributeRange(row, attribute), problem)) {
            return problem;
        }
    }
    return {};
}

std::string KeysProblem(XmlDocument& doc) {
    if (!doc.FindNext("keyitems")) {
        return {};
    }
    doc.EnterElement();
    while (doc.FindNext("item")) {
        if (std::string p =
                RowProblem(doc, ExchangeRow::kKey,
                           {"key_code", "macro_type", "macro_value", "macro_value2", "macro_value3"});
            !p.empty()) {
            return p;
        }
    }
    doc.LeaveElement();
    return {};
}

std::string LightsProblem(XmlDocument& doc) {
    if (!doc.FindNext("Lightitems")) {
        return {};
    }
    if (std::string p = RowProblem(doc, ExchangeRow::kLight, {"lightmode"}); !p.empty()) {
        return p;
    }
    doc.EnterElement();
    while (doc.FindNext("item")) {
        if (std::string p = RowProblem(doc, ExchangeRow::kLight,
                                       {"light_mode", "brightness", "speed", "direction", "colorful",
                                        "colorindex", "color_value1", "color_value2", "color_value3",
                                        "color_value4", "color_value5", "color_value6", "color_value7"});
            !p.empty()) {
            return p;
        }
    }
    doc.LeaveElement();
    return {};
}

std::string KeyProblem(const XmlDocument& doc, const std::string& attribute, const std::string& key,
                       const settings::DeviceFacts& facts) {
    std::string problem;
    settings::CheckKeyAttribute(attribute, key, doc.GetAttribute(attribute), facts, problem);
    return problem;
}

std::string DpiProblem(XmlDocument& doc, settings::DeviceFacts facts) {
    if (!doc.FindNext("Mouse_DPI")) {
        return {};
    }
    // The count first: the current stage must be one of the file's stages.
    for (const char* key : {"dpi_count", "dpi_flag"}) {
        if (std::string p = KeyProblem(doc, key, key, facts); !p.empty()) {
            return p;
        }
    }
    facts.stage_count = static_cast<int>(*settings::ParseWholeNumber(doc.GetAttribute("dpi_count")));
    if (std::string p = KeyProblem(doc, "dpi_index", "dpi_index", facts); !p.empty()) {
        return p;
    }
    doc.EnterElement();
    for (int stage = 0; stage < settings::kStageSlots; ++stage) {
        const std::string element = "DPI" + std::to_string(stage + 1);
        if (!doc.FindNext(element)) {
            continue;
        }
        const std::string key = "dpi_group" + std::to_string(stage);
        if (std::string p = KeyProblem(doc, "value", key + "_value", facts); !p.empty()) {
            return element + " " + p;
        }
        if (std::string p = KeyProblem(doc, "color", key + "_rgb", facts); !p.empty()) {
            return element + " " + p;
        }
    }
    doc.LeaveElement();
    return {};
}

std::string MouseSettingsProblem(XmlDocument& doc, const settings::DeviceFacts& facts) {
    if (!doc.FindNext("Mouse")) {
        return {};
    }
    doc.EnterElement();
    // Every element under Mouse names its configuration key; each is checked by its rule.
    for (const char* key : kProfileMouseSettings) {
        if (doc.FindNext(key)) {
            if (std::string p = KeyProblem(doc, "value", key, facts); !p.empty()) {
                return std::string(key) + " " + p;
            }
        }
    }
    doc.LeaveElement();
    return {};
}

std::string MacroProblem(XmlDocument& doc, const char* eventsContainer, bool insideMacro) {
    if (std::string p = settings::NameProblem("macro", doc.GetAttribute("macro_name"));
        !p.empty() && !doc.GetAttribute("macro_name").empty()) {
        return "macro_name: " + p;  // an empty name is given one by the page
    }
    if (std::string p =
            RowProblem(doc, ExchangeRow::kMacro, {"macro_type", "play_times", "delay_type", "delay_time"});
        !p.empty()) {
        return p;
    }
    if (insideMacro) {
        doc.EnterElement();
    }
    if (doc.FindNext(eventsContainer)) {
        doc.EnterElement();
        while (doc.FindNext("item")) {
            if (std::string p =
                    RowProblem(doc, ExchangeRow::kMacroEvent, {"index", "type", "value", "timestamp"});
                !p.empty()) {
                return p;
            }
        }
        doc.LeaveElement();
    }
    if (insideMacro) {
        doc.LeaveElement();
    }
    return {};
}

// The macros of a library, the cursor among the `macro_item` elements.
std::string LibraryProblem(XmlDocument& doc) {
    while (doc.FindNext("macro_item")) {
        if (std::string p = MacroProblem(doc, "record_item", true); !p.empty()) {
            return p;
        }
    }
    return {};
}

}  // namespace

std::string ProfileValuesProblem(const XmlDocument& file, bool lightingPageShown,
                                 const settings::DeviceFacts& facts) {
    XmlDocument doc = file;
    if (!doc.EnterElement()) {
        return {};
    }
    std::string problem = KeysProblem(doc);
    if (problem.empty() && lightingPageShown) {
        problem = LightsProblem(doc);
    }
    if (problem.empty()) {
        problem = DpiProblem(doc, facts);
    }
    if (problem.empty()) {
        problem = MouseSettingsProblem(doc, facts);
    }
    if (problem.empty() && doc.FindNext("Macros")) {
        // The macros the buttons play, each laid out as in a macro library.
        doc.EnterElement();
        problem = LibraryProblem(doc);
        doc.LeaveElement();
    }
    return problem;
}

std::string MacroValuesProblem(const XmlDocument& file, bool library) {
    XmlDocument doc = file;
    return library ? LibraryProblem(doc) : MacroProblem(doc, "macroitems", false);
}

}  // namespace whisker::exchange
