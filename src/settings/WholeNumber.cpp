#include "settings/WholeNumber.h"

#include <charconv>
#include <system_error>

namespace whisker::settings {

std::optional<int64_t> ParseWholeNumber(std::string_view text) {
    // from_chars takes a minus but not a plus; a plus followed by another sign stays refused.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace whisker::settings
