#include "exchange/ExchangeChecks.h"

#include <algorithm>
#include <initializer_list>
#include <set>

#include "commands/MacroEncoding.h"
#include "descriptions/ConfigKeys.h"
#include "exchange/ExchangeFile.h"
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
    for (const char* key : {config::kDpiCount, config::kDpiFlag}) {
        if (std::string p = KeyProblem(doc, key, key, facts); !p.empty()) {
            return p;
        }
    }
    facts.stage_count = static_cast<int>(*settings::ParseWholeNumber(doc.GetAttribute(config::kDpiCount)));
    if (std::string p = KeyProblem(doc, config::kDpiIndex, config::kDpiIndex, facts); !p.empty()) {
        return p;
    }
    doc.EnterElement();
    for (int stage = 0; stage < settings::kStageSlots; ++stage) {
        const std::string element = "DPI" + std::to_string(stage + 1);
        if (!doc.FindNext(element)) {
            continue;
        }
        const std::string valueKey = config::StageKey(stage, config::kStageValue);
        if (std::string p = KeyProblem(doc, "value", valueKey, facts); !p.empty()) {
            return element + " " + p;
        }
        const std::string rgbKey = config::StageKey(stage, config::kStageRgb);
        if (std::string p = KeyProblem(doc, "color", rgbKey, facts); !p.empty()) {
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
        return "macro_name: " + p;  // an empty name is given one on import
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

// --- What every profile import asks -------------------------------------------------------

// The button row of the current `item` as the import stores it.
KeyAssignment BindingOfItem(const XmlDocument& doc) {
    KeyAssignment a;
    a.key_code = IntAttribute(doc, "key_code");
    a.macro_type = IntAttribute(doc, "macro_type");
    a.macro_value = IntAttribute(doc, "macro_value");
    a.macro_value2 = IntAttribute(doc, "macro_value2");
    return a;
}

// The button rows, the cursor in `profileinfo`; the macro ids the rows play go to `played`
// (of every row, so that a file of a mouse with more buttons keeps its macros).
std::string BindingsProblem(XmlDocument& doc, const std::vector<int>& buttons, std::set<int>& played) {
    doc.EnterElement();
    for (int n = 1; doc.FindNext("item"); ++n) {
        const std::string item = "keyitems item " + std::to_string(n);
        if (!doc.HasAttribute("key_code")) {
            return item + " has no key_code";
        }
        const KeyAssignment a = BindingOfItem(doc);
        if (a.key_code == settings::kPrimaryButton) {
            return item + ": key_code 0 is the primary button, which always keeps its left click";
        }
        if (a.macro_type == kMacroFunction && a.macro_value != 0) {
            played.insert(a.macro_value);
        }
        if (std::find(buttons.begin(), buttons.end(), a.key_code) == buttons.end()) {
            continue;  // a button this mouse does not have: left out
        }
        if (const std::string p = settings::BindingProblem(a); !p.empty()) {
            return item + " (key_code " + std::to_string(a.key_code) + "): " + p;
        }
    }
    doc.LeaveElement();
    return {};
}

// The events of the `container` after the cursor (macroitems after macroinfo), in the
// order the store gives them (by index).
std::vector<MacroEvent> EventsIn(XmlDocument& doc, const char* container) {
    std::vector<MacroEvent> events;
    if (doc.FindNext(container)) {
        doc.EnterElement();
        while (doc.FindNext("item")) {
            MacroEvent e;
            e.record_index = IntAttribute(doc, "index");
            e.type = IntAttribute(doc, "type");
            e.value = IntAttribute(doc, "value");
            e.desc = doc.GetAttribute("desc");
            events.push_back(e);
        }
        doc.LeaveElement();
    }
    std::stable_sort(events.begin(), events.end(), [](const MacroEvent& a, const MacroEvent& b) {
        return a.record_index < b.record_index;
    });
    return events;
}

// The events of the current `macro_item` (library layout).
std::vector<MacroEvent> EventsOfItem(XmlDocument& doc) {
    doc.EnterElement();
    std::vector<MacroEvent> events = EventsIn(doc, "record_item");
    doc.LeaveElement();
    return events;
}

// The key or button of a press as the file's row names it (the text after the row's
// arrow and its two blanks, or the whole text), else by its code.
std::string PressedName(const MacroEvent& e) {
    const std::size_t blanks = e.desc.find("  ");
    const std::string name = blanks == std::string::npos ? e.desc : e.desc.substr(blanks + 2);
    if (!name.empty()) {
        return settings::Quoted(name);
    }
    return (e.type == commands::kEventButtonDown ? "mouse button " : "key code ") + std::to_string(e.value);
}

// What the mouse cannot play of `events` (commands::MacroProblem), or the first key or
// button they leave held after the macro (commands::HeldAtEnd).
std::string EventsProblem(const std::vector<MacroEvent>& events) {
    if (std::string p = commands::MacroProblem(events); !p.empty()) {
        return p;
    }
    const std::vector<size_t> held = commands::HeldAtEnd(events);
    if (held.empty()) {
        return {};
    }
    return "event " + std::to_string(held.front() + 1) + " presses " + PressedName(events[held.front()]) +
           " and no later event releases it: the mouse would keep it held after the macro";
}

// Whether the mouse can play each macro of a macro file, the macro named.
std::string PlayableProblem(XmlDocument& doc, bool library) {
    if (!library) {
        const std::string name = doc.GetAttribute("macro_name");
        const std::string p = EventsProblem(EventsIn(doc, "macroitems"));
        return p.empty() ? p : "macro " + settings::Quoted(name) + ": " + p;
    }
    while (doc.FindNext("macro_item")) {
        if (const std::string p = EventsProblem(EventsOfItem(doc)); !p.empty()) {
            return "macro " + settings::Quoted(doc.GetAttribute("macro_name")) + ": " + p;
        }
    }
    return {};
}

// The macros a profile file carries, the cursor among the `macro_item` elements.
std::string CarriedMacrosProblem(XmlDocument& doc, const std::set<int>& played) {
    std::set<int> carried;
    while (doc.FindNext("macro_item")) {
        const int id = IntAttribute(doc, "macro_id");
        const std::string macro = "Macros: macro " + settings::Quoted(doc.GetAttribute("macro_name")) +
                                  " (macro_id " + std::to_string(id) + ")";
        if (played.count(id) == 0) {
            return macro + " is played by no button; a profile file carries only the macros its buttons play";
        }
        if (!carried.insert(id).second) {
            return macro + " is there twice";
        }
        if (const std::string p = commands::MacroProblem(EventsOfItem(doc)); !p.empty()) {
            return macro + ": " + p;
        }
    }
    return {};
}

}  // namespace

std::string ProfileFileProblem(const XmlDocument& file, const std::vector<int>& buttons) {
    XmlDocument doc = file;
    if (!doc.EnterElement()) {
        return "profileinfo is empty";
    }
    // Looked for in the layout's order: a section out of it is not read, so it is missing.
    const auto missing = [](const char* section) {
        return std::string("the ") + section +
               " section is missing, or out of the order keyitems, Lightitems, Mouse_DPI, Mouse";
    };
    if (!doc.FindNext("keyitems")) {
        return missing("keyitems");
    }
    std::set<int> played;
    if (std::string p = BindingsProblem(doc, buttons, played); !p.empty()) {
        return p;
    }
    for (const char* section : {"Mouse_DPI", "Mouse"}) {
        if (!doc.FindNext(section)) {
            return missing(section);
        }
    }
    if (doc.FindNext("Macros")) {
        doc.EnterElement();
        if (std::string p = CarriedMacrosProblem(doc, played); !p.empty()) {
            return p;
        }
        doc.LeaveElement();
    }
    return {};
}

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
    if (std::string p = library ? LibraryProblem(doc) : MacroProblem(doc, "macroitems", false); !p.empty()) {
        return p;
    }
    XmlDocument again = file;
    return PlayableProblem(again, library);
}

}  // namespace whisker::exchange
