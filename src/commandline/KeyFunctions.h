#pragma once

#include <optional>
#include <string>
#include <vector>

#include "storage/SettingsDatabase.h"
#include "storage/StoreRecords.h"

// Button functions in the command line's words ("left", "media play-pause",
// "key ctrl+shift+a", "dpi cycle", "fire 3 50", "macro NAME", "disable") and the key
// assignment the key page stores for each.
namespace whisker::commandline {

// The parts of an assignment a function decides. For a macro, `macro_name` holds what
// the user typed; the caller looks the macro up.
struct ParsedFunction {
    int type = 0;
    int value = 0;
    int value2 = 0;
    std::string desc;
    std::string macro_name;
};

// Parses the words after BUTTON; on failure `error` says what is allowed.
std::optional<ParsedFunction> ParseKeyFunction(const std::vector<std::string>& words, std::string& error);

// The text the key list shows for a stored assignment.
std::string DescribeAssignment(const KeyAssignment& assignment);

// "ctrl+shift+a" as HID usage and modifier mask; nothing for an unknown key name.
std::optional<std::pair<int, int>> ParseKeyCombination(const std::string& text);

// The name `key` takes for a HID keyboard usage ("a", "7", "f5", "enter", "ctrl", "rshift");
// "" for a usage without one.
std::string KeyNameOfUsage(int usage);

// The macro called exactly `name`, or nothing.
std::optional<Macro> FindMacroNamed(SettingsDatabase& store, const std::string& name);
// The macro a user names by its id or its name (the first of that name).
std::optional<Macro> FindMacro(SettingsDatabase& store, const std::string& nameOrId);

// The function names `button set` takes, for the help and completion.
std::vector<std::string> FunctionWords();

}  // namespace whisker::commandline
