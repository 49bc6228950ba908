#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/SettingsModel.h"
#include "storage/StoreRecords.h"

// What the values of a profile or macro exchange file may hold, and the rule for profile
// and macro names, for every way in (the command line's imports, its names, the pages).
// A value is taken only when it is a whole number within its rule; anything else is
// refused with the attribute and the value named, never cut or wrapped into another value.
namespace whisker::settings {

// The longest profile or macro name, in bytes of UTF-8.
inline constexpr std::size_t kMaxNameBytes = 64;

// `text` from a file as a message shows it: in quotes, control characters as '?', a long
// text by its start.
std::string Quoted(const std::string& text);

// Why `name` cannot be a profile or macro name ("" when it can): empty, longer than
// kMaxNameBytes, or holding control characters (a line break would forge list lines).
// `what` is "profile" or "macro".
std::string NameProblem(const std::string& what, const std::string& name);

// The button that keeps its factory function (the left click) whatever a page, a command
// or a file asks: with it the user can always reach the mouse's own settings again.
inline constexpr int kPrimaryButton = 0;

// Why `binding` (a button row as the store keeps it) is no function a button can have
// ("" when it is): a function type the key table does not know, or a value that type has
// no place for, as the key page and `whiskerctl button set` would never store it. A row
// with both values 0 stands for the factory function and is always valid. The button
// itself (key_code) is not looked at.
std::string BindingProblem(const KeyAssignment& binding);

// The rule of an attribute of a button row (`item` under `keyitems`), a lighting row
// (`item` under `Lightitems`, and `lightmode`), a macro (`macroinfo`, `macro_item`) or a
// macro event (`item` under `macroitems`, `record_item`). Nothing for an attribute that
// holds text (macro_desc, macro_name, desc).
enum class ExchangeRow { kKey, kLight, kMacro, kMacroEvent };
std::optional<ValueRange> AttributeRange(ExchangeRow row, std::string_view attribute);

// `text` as the number `attribute` takes, or nothing with `problem` set to
// "<attribute>: '<text>' is not a whole number" or "... is not from 0 to 20".
std::optional<int64_t> CheckAttribute(const std::string& attribute, const std::string& text,
                                      const ValueRange& range, std::string& problem);

// `text` as the stored value of configuration key `key` (its RuleOfKey for `facts`); the
// problem names `attribute`, the file's name for it. A stage's DPI must be one the typed
// range takes (the device job snaps it to the sensor).
std::optional<int64_t> CheckKeyAttribute(const std::string& attribute, const std::string& key,
                                         const std::string& text, const DeviceFacts& facts,
                                         std::string& problem);

}  // namespace whisker::settings
