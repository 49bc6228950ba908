/*
 * Converts between the comma-separated step text and MacroEvent records, in both directions.
 * ParseMacroEvents splits the text at commas and trims and lowers each step. It reads the step
 * first as a delay, then as a mouse button or key followed by down or up, and stops at the first
 * bad step with a message in error. Only after every step parses is the whole list checked, by
 * commands::MacroProblem and then for presses left held. FormatMacroEvents writes events back
 * under the names the parser reads, using hexadecimal for keys that have no name.
 */
#include "commandline/MacroEvents.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

#include "commandline/KeyFunctions.h"
#include "commands/ConversionTables.h"
#include "commands/MacroEncoding.h"
#include "platform/Utf8.h"

namespace whisker::commandline {

namespace {

using commands::kEventButtonDown;
using commands::kEventButtonUp;
using commands::kEventDelay;
using commands::kEventKeyDown;
using commands::kEventKeyUp;

// The longest delay one step may hold: a record of the mouse carries 16 bits of it.
constexpr long kMaxDelayMs = 65535;

// One button under three spellings: the parser matches name, stores value in MacroEvent::value and
// puts rowName in desc; ThingName maps a value back to name.
struct MouseButtonName {
    const char* name;
    int value;
    const char* rowName;  // as the macro page's rows name it
};

constexpr MouseButtonName kButtons[] = {
    {"mouse-left", 1, "LB"},       {"mouse-right", 2, "RB"},         {"mouse-middle", 4, "MB"},
    {"mouse-back", 8, "Backward"}, {"mouse-forward", 16, "Forward"},
};

const char* const kDownArrow = "\xE2\x86\x93  ";  // "↓" and two blanks, as the macro page writes
const char* const kUpArrow = "\xE2\x86\x91  ";

const char* const kForm =
    "write KEY down, KEY up, a delay such as 30ms, or mouse-left, mouse-right, mouse-middle, mouse-back or "
    "mouse-forward with down or up, separated by commas";

// Strips only blanks and tabs, so "  r down " gives "r down"; an empty or all-blank text gives an
// empty string.
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "30ms" or "30 ms": the delay; nothing for anything else.
std::optional<long> DelayOf(const std::string& step) {
    // At least one character must come before "ms", so "ms" alone is not a delay and fails later
    // for lack of down or up.
    if (step.size() < 3 || step.compare(step.size() - 2, 2, "ms") != 0) {
        return std::nullopt;
    }
    const std::string digits = Trim(step.substr(0, step.size() - 2));
    // Six digits at most keeps std::stol from overflowing. Signs and decimals fail the digit test.
    // The range is checked by the caller, so "0ms" gives 0 here and is refused there.
    if (digits.empty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    return std::stol(digits);
}

// The key code of a key name (or of "0x.." written by FormatMacroEvents); 0 for none.
int KeyCodeOf(const std::string& name) {
    // Takes "0x" with one to four hex digits, the form KeyText writes: "0x5c" gives 92. Whether
    // that code is playable is left to the caller.
    if (name.size() > 2 && name.compare(0, 2, "0x") == 0 && name.size() <= 6 &&
        std::all_of(name.begin() + 2, name.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) {
        return static_cast<int>(std::stol(name.substr(2), nullptr, 16));
    }
    if (name.find('+') != std::string::npos) {
        return 0;  // one key per step
    }
    const std::optional<std::pair<int, int>> key = ParseKeyCombination(name);
    // A name yields a key only when the parse's second part is 0; its first part becomes a key
    // code through KeyOfUsage.
    return key && key->second == 0 ? commands::KeyOfUsage(key->first) : 0;
}

std::string KeyText(int code) {
    // The name comes by way of the code's usage. Without a name the code is written as hex, so 92
    // becomes "0x5c", which KeyCodeOf reads back.
    std::string name = KeyNameOfUsage(commands::UsageOfKey(code));
    if (!name.empty()) {
        return name;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned>(code));
    return hex;
}

// How the macro page's row names a key: capitalised ("R", "Ctrl", "F5").
std::string RowName(std::string name) {
    if (!name.empty()) {
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    }
    return name;
}

// The key or mouse button of a press or release, as the form names it ("r", "mouse-left").
std::string ThingName(const MacroEvent& e) {
    // Any type other than the two key types is looked up as a button; a value missing from
    // kButtons comes out as e.g. "mouse-32".
    if (e.type == kEventKeyDown || e.type == kEventKeyUp) {
        return KeyText(e.value);
    }
    const auto button = std::find_if(std::begin(kButtons), std::end(kButtons),
                                     [&](const MouseButtonName& b) { return b.value == e.value; });
    return button != std::end(kButtons) ? std::string(button->name) : "mouse-" + std::to_string(e.value);
}

// Why the events would leave a key or button held after the macro, naming it and its
// step; "" when every press has its release.
std::string HeldProblem(const std::vector<MacroEvent>& events) {
    // Only the first held index is reported; it counts from 0, so index 2 is shown as step 3.
    const std::vector<size_t> held = commands::HeldAtEnd(events);
    if (held.empty()) {
        return {};
    }
    const std::string name = ThingName(events[held.front()]);
    return "step " + std::to_string(held.front() + 1) + " ('" + name + " down') is not released: '" + name +
           "' would stay held after the macro; end with '" + name + " up'";
}

}  // namespace

std::optional<std::vector<MacroEvent>> ParseMacroEvents(const std::string& text, std::string& error) {
    std::vector<MacroEvent> events;
    std::size_t start = 0;
    // The test is <= so an empty text, or one ending in a comma, still yields a last empty step,
    // which fails as "an empty step". For "r down, r up" the first comma is at 6 and start becomes
    // 7; the next find gives npos, clipped to 12, and start 13 ends the loop.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string step = platform::LowerAscii(Trim(text.substr(start, comma - start)));
        start = comma + 1;
        // events.size() + 1 is this step's number, since every accepted step is pushed before the
        // next one is read.
        const std::string which = "step " + std::to_string(events.size() + 1) + " ('" + step + "')";
        MacroEvent e;
        e.record_index = static_cast<int>(events.size());
        e.delay_time = e.record_index + 1;
        if (const std::optional<long> delay = DelayOf(step)) {
            if (*delay < 1 || *delay > kMaxDelayMs) {
                error = which + ": a delay takes 1 to " + std::to_string(kMaxDelayMs) + " ms";
                return std::nullopt;
            }
            e.type = kEventDelay;
            e.value = static_cast<int>(*delay);
            e.desc = std::to_string(e.value) + " ms";
            events.push_back(e);
            continue;
        }
        // The last blank splits the action from the name, so "mouse-left   down" gives the name
        // "mouse-left"; a step with no blank has no action and is refused below.
        const std::size_t blank = step.find_last_of(" \t");
        const std::string action = blank == std::string::npos ? std::string() : step.substr(blank + 1);
        const std::string name = blank == std::string::npos ? step : Trim(step.substr(0, blank));
        if (action != "down" && action != "up") {
            error = step.empty() ? "an empty step; " + std::string(kForm) : which + ": " + kForm;
            return std::nullopt;
        }
        const bool down = action == "down";
        const auto button = std::find_if(std::begin(kButtons), std::end(kButtons),
                                         [&](const MouseButtonName& b) { return name == b.name; });
        if (button != std::end(kButtons)) {
            e.type = down ? kEventButtonDown : kEventButtonUp;
            e.value = button->value;
            e.desc = (down ? kDownArrow : kUpArrow) + std::string(button->rowName);
        } else {
            const int code = KeyCodeOf(name);
            // A code is kept when it is a macro modifier key or has a nonzero usage; a hex code
            // with neither is refused like an unknown name.
            if (code == 0 || (!commands::IsMacroModifierKey(code) && commands::UsageOfKey(code) == 0)) {
                error = which + ": no key '" + name +
                        "'; keys are named as for 'button set BUTTON key' (a, 7, f5, enter, ctrl, ...)";
                return std::nullopt;
            }
            e.type = down ? kEventKeyDown : kEventKeyUp;
            e.value = code;
            e.desc = (down ? kDownArrow : kUpArrow) + RowName(KeyText(code));
        }
        events.push_back(e);
    }
    // A held press is reported only when MacroProblem finds nothing else.
    std::string problem = commands::MacroProblem(events);
    if (problem.empty()) {
        problem = HeldProblem(events);
    }
    if (!problem.empty()) {
        error = problem;
        return std::nullopt;
    }
    return events;
}

std::string FormatMacroEvents(const std::vector<MacroEvent>& events) {
    std::string text;
    for (const MacroEvent& e : events) {
        std::string step;
        switch (e.type) {
            case kEventDelay:
                step = std::to_string(e.value) + "ms";
                break;
            case kEventKeyDown:
            case kEventButtonDown:
                step = ThingName(e) + " down";
                break;
            case kEventKeyUp:
            case kEventButtonUp:
                step = ThingName(e) + " up";
                break;
            default:
                // Types other than the five handled are written as "event-type-N", a form
                // ParseMacroEvents does not accept.
                step = "event-type-" + std::to_string(e.type);
                break;
        }
        // Steps are joined with ", "; an empty list gives an empty string.
        text += (text.empty() ? "" : ", ") + step;
    }
    return text;
}

}  // namespace whisker::commandline
