/*
 * Converts and checks text between code points, UTF-8 bytes and UTF-16 bytes. Utf8SequenceLength
 * is the one validator: IsValidUtf8 walks the text with it and stops at the first zero, while
 * SanitizeUtf8 copies each accepted sequence and replaces each rejected part, sized by
 * validPrefix, with one U+FFFD. Utf16BytesToUtf8 pairs surrogates and encodes each value through
 * AppendUtf8. The two cutting functions expect valid UTF-8 and look only at lead or continuation
 * bits, and LowerAscii and AsSentence change ASCII bytes only.
 */
#include "platform/Utf8.h"

namespace whisker::platform {

namespace {

bool IsHighSurrogate(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(std::uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

// The code point's range picks the length; the lead byte takes the highest bits and each
// continuation byte six more. For example, U+00E9 becomes 0xC0|0x03 = 0xC3 and 0x80|0x29 = 0xA9.
// The value is encoded as given, with no range check.
void AppendUtf8(std::uint32_t codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::size_t Utf8SequenceLength(std::string_view text, std::size_t offset, std::size_t* validPrefix) {
    std::size_t prefix = 1;
    // The caller must pass offset < text.size(). A lead byte outside the four ranges (a
    // continuation byte, 0xC0, 0xC1, 0xF5 and up) leaves length 0 and prefix 1, so only that byte
    // is replaced.
    const auto lead = static_cast<unsigned char>(text[offset]);
    std::size_t length = 0;
    unsigned char low = 0x80;   // bounds of the second byte, which rule out overlong
    unsigned char high = 0xBF;  // forms, surrogates and code points above U+10FFFF
    if (lead < 0x80) {
        length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // A missing byte at the end of the text fails like a bad one. prefix counts the lead byte and
    // the bytes accepted so far. For E2 82 41, the lead E2 asks for 3 bytes, 82 passes and 41
    // fails, so one U+FFFD stands for E2 82 and scanning resumes at 41.
    for (std::size_t k = 1; k < length; ++k) {
        const bool present = offset + k < text.size();
        const auto byte = present ? static_cast<unsigned char>(text[offset + k]) : 0;
        const bool inRange = k == 1 ? (byte >= low && byte <= high) : (byte >= 0x80 && byte <= 0xBF);
        if (!present || !inRange) {
            length = 0;
            break;
        }
        prefix = k + 1;
    }
    if (validPrefix != nullptr) {
        *validPrefix = prefix;
    }
    return length;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string SanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t validPrefix = 1;
        const std::size_t length = Utf8SequenceLength(text, i, &validPrefix);
        if (length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += kUtf8ReplacementCharacter;
            // validPrefix is at least 1, so the loop always advances, and the next attempt starts
            // at the byte that broke the sequence.
            i += validPrefix;
        }
    }
    return out;
}

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
    const auto unitAt = [&](std::size_t i) -> std::uint32_t {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    // i + 1 < size keeps both bytes of a unit inside the input. A single leftover byte is handled
    // after the loop.
    for (; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t unit = unitAt(i);
        // The high surrogate is combined only when a whole low unit follows. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra i += 2 skips the consumed low
        // unit.
        if (IsHighSurrogate(unit) && i + 3 < bytes.size() && IsLowSurrogate(unitAt(i + 2))) {
            AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00), out);
            i += 2;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            out += kUtf8ReplacementCharacter;
        } else {
            AppendUtf8(unit, out);
        }
    }
    if (i < bytes.size()) {
        out += kUtf8ReplacementCharacter;
    }
    return out;
}

std::string_view CutToUtf16Units(std::string_view text, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte alone gives the length, with no validation. Only 4-byte sequences take two
        // UTF-16 units. For "a" plus U+1F600 with maxUnits 2, 'a' uses 1 unit, the emoji would
        // make 3, so the cut falls after 'a'.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t width = length == 4 ? 2 : 1;
        if (units + width > maxUnits) {
            break;
        }
        units += width;
        i += length;
    }
    return text.substr(0, i);
}

std::string_view CutToUtf8Bytes(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    // text[maxBytes] exists here because size > maxBytes. For 61 C3 A9 with maxBytes 2, text[2] is
    // the continuation A9, so end moves back to 1 and the result is "a".
    std::size_t end = maxBytes;
    // Back to the first byte of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// Empty input returns ".". The first byte is upper-cased only when it is a lowercase ASCII letter.
std::string AsSentence(std::string_view reason) {
    std::string sentence(reason);
    if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') {
        sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    }
    if (sentence.empty() || sentence.back() != '.') {
        sentence += '.';
    }
    return sentence;
}

}  // namespace whisker::platform
