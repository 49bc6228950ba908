#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 and UTF-16 helpers shared by every reader of outside text (XML files, language
// packs). Text inside Whisker is UTF-8; damaged input never stops a conversion, it
// becomes U+FFFD.
namespace whisker::platform {

inline constexpr const char* kUtf8ReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// A C0 control byte or DEL: what text from outside may not carry into a name, a list
// line or a trace line (a line break would forge one).
inline constexpr bool IsControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// `text` with the ASCII letters A to Z lowered and every other byte kept: names, keys
// and words typed on the command line are compared this way.
std::string LowerAscii(std::string_view text);

// A reason written to follow "program: " on a terminal, as a sentence for a message box:
// its first letter upper-cased (ASCII) and a full stop at the end.
std::string AsSentence(std::string_view reason);

void AppendUtf8(std::uint32_t codePoint, std::string& out);

// Length of the well-formed UTF-8 sequence at `offset` (no overlong forms, surrogates or
// values above U+10FFFF), or 0 when the bytes there do not form one; then `validPrefix`
// holds how many bytes could still have begun one (the part one U+FFFD replaces).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t offset, std::size_t* validPrefix = nullptr);

bool IsValidUtf8(std::string_view text);

// Copies well-formed sequences; each ill-formed part becomes one U+FFFD.
std::string SanitizeUtf8(std::string_view text);

// UTF-16 bytes to UTF-8: unpaired surrogates and a trailing odd byte become U+FFFD.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian);

// The longest prefix of valid UTF-8 `text` that fits in `maxUnits` UTF-16 units; a
// character outside the BMP takes two units and is dropped whole rather than split.
std::string_view CutToUtf16Units(std::string_view text, std::size_t maxUnits);

// The longest prefix of valid UTF-8 `text` of at most `maxBytes` bytes that ends between
// characters.
std::string_view CutToUtf8Bytes(std::string_view text, std::size_t maxBytes);

}  // namespace whisker::platform
