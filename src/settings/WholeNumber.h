#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Whole numbers as a user types them. Every typed number is read at 64 bits and only then
// checked against the rule of what it is for, so that a value too large for the stored
// type is refused with that rule's range instead of wrapping into some other value.
namespace whisker::settings {

// The number `text` holds: an optional sign, then decimal digits and nothing else. No
// blanks, no suffix, no value outside int64_t: those give nothing.
std::optional<int64_t> ParseWholeNumber(std::string_view text);

}  // namespace whisker::settings
