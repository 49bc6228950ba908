/*
 * Validates and compares the version texts that update servers send. The two Accept functions trim
 * trailing blanks, enforce their length cap and character set, and return a copy; the firmware one
 * also upper-cases it. CompareVersions walks both dotted texts in step with NextPart and hands
 * each numeric part to CompareDigits, which compares digit strings instead of converting them, so
 * no length can overflow. Firmware versions go to CompareDigits as one whole hexadecimal string.
 * FirmwareVersionText only formats its input and does no checking.
 */
#include "update/Versions.h"

#include <algorithm>
#include <cctype>

namespace whisker::update {

namespace {

// Only the end is trimmed: a leading blank stays, and either Accept function then rejects the
// reply.
std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Compares two numbers written in digits of one base, without any limit on their length:
// leading zeros go, then the longer one is larger, then the first differing digit
// decides. Digits are compared case-insensitively.
int CompareDigits(std::string_view a, std::string_view b) {
    auto strip = [](std::string_view t) {
        while (!t.empty() && t.front() == '0') {
            t.remove_prefix(1);
        }
        return t;
    };
    a = strip(a);
    b = strip(b);
    if (a.size() != b.size()) {
        // The shorter number is the smaller, and that gives 1 (a is older). For example, "9"
        // against "10" is 1 digit against 2, so the result is 1.
        return a.size() < b.size() ? 1 : -1;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const int x = std::toupper(static_cast<unsigned char>(a[i]));
        const int y = std::toupper(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y ? 1 : -1;
        }
    }
    return 0;
}

// The next dot-separated part of `text` (its leading digits), and the rest after the dot.
std::string_view NextPart(std::string_view& text) {
    const size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    size_t digits = 0;
    while (digits < part.size() && IsDigit(part[digits])) {
        ++digits;
    }
    // Only leading digits count, so "3rc" gives "3". A part with no leading digit gives an empty
    // string, which compares as 0.
    return part.substr(0, digits);
}

}  // namespace

std::optional<std::string> AcceptSoftwareVersion(std::string_view reply) {
    const std::string_view text = TrimEnd(reply);
    if (text.empty() || text.size() > kSoftwareVersionMax) {
        return std::nullopt;
    }
    // This is true right after a digit, and a dot resets it. That makes "1..2", ".1" and "1." all
    // fail.
    bool digitBefore = false;
    for (char c : text) {
        if (IsDigit(c)) {
            digitBefore = true;
        } else if (c == '.' && digitBefore) {
            digitBefore = false;
        } else {
            return std::nullopt;
        }
    }
    if (!digitBefore) {
        return std::nullopt;  // ends with a dot
    }
    return std::string(text);
}

std::optional<std::string> AcceptFirmwareVersion(std::string_view reply) {
    const std::string_view text = TrimEnd(reply);
    if (text.empty() || text.size() > kFirmwareVersionMax ||
        !std::all_of(text.begin(), text.end(), IsHexDigit)) {
        return std::nullopt;
    }
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

int CompareVersions(std::string_view a, std::string_view b) {
    // A side that has run out yields empty parts, read as 0. "2.0" against "2.0.0" compares 2 with
    // 2, 0 with 0, then empty with 0, so all are equal.
    while (!a.empty() || !b.empty()) {
        const int c = CompareDigits(NextPart(a), NextPart(b));
        if (c != 0) {
            return c;
        }
    }
    return 0;
}

int CompareFirmwareVersions(std::string_view a, std::string_view b) {
    return CompareDigits(a, b);
}

std::string FirmwareVersionText(std::string_view hex) {
    std::string digits;
    for (char c : hex) {
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    while (digits.size() > 1 && digits.front() == '0') {
        digits.erase(digits.begin());
    }
    // Padding to three digits leaves two minor digits and at least one major digit. "5" becomes
    // "005" and shows as "V0.05"; an empty input gives "V0.00".
    while (digits.size() < 3) {
        digits.insert(digits.begin(), '0');
    }
    return "V" + digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
}

}  // namespace whisker::update
