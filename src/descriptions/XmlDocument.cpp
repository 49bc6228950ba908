#include "descriptions/XmlDocument.h"

#include "platform/Folders.h"
#include "platform/Utf8.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace whisker {

namespace {

constexpr std::size_t kNpos = std::string::npos;
constexpr const char* kReplacementCharacter = platform::kUtf8ReplacementCharacter;
// A declared encoding is only looked for near the start, as a browser would.
constexpr std::size_t kDeclarationWindow = 1024;
// Longest reference body we try to decode ("&thetasym;" is the longest named one).
constexpr std::size_t kMaxReferenceLength = 32;

// ---------------------------------------------------------------------------------------
// Characters as the XML parser classifies them. The names follow pugixml's rules (any byte
// of a multi-byte UTF-8 sequence counts as a letter) so that our index and the parser
// always see the same elements.

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsNameStart(char c) {
    return static_cast<unsigned char>(c) >= 0x80 || IsAsciiLetter(c) || c == '_' || c == ':';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.';
}

bool IsValidName(const std::string& name) {
    return !name.empty() && IsNameStart(name[0]) && std::all_of(name.begin(), name.end(), IsNameChar);
}

char At(const std::string& text, std::size_t offset) {
    return offset < text.size() ? text[offset] : '\0';
}

bool StartsWithAt(const std::string& text, std::size_t offset, std::string_view prefix) {
    return text.compare(offset, prefix.size(), prefix) == 0;
}

// Moves `offset` past white space; true when there was some.
bool SkipSpaces(const std::string& text, std::size_t& offset) {
    const std::size_t from = offset;
    while (IsSpace(At(text, offset))) {
        ++offset;
    }
    return offset != from;
}

std::string ToUpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string ToLowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// One attribute of a start tag: name="value" or name='value'.
struct AttributeSpan {
    std::size_t nameStart = 0;
    std::size_t nameEnd = 0;
    std::size_t valueStart = 0;  // just inside the opening quote
    std::size_t valueEnd = 0;    // offset of the closing quote
};

// Reads the attribute starting at `offset` (on its name) and moves `offset` past its
// closing quote. False on anything but a name, optional blanks, '=', blanks and a
// quoted value.
bool ScanAttribute(const std::string& text, std::size_t& offset, AttributeSpan& span) {
    std::size_t p = offset;
    span.nameStart = p;
    while (IsNameChar(At(text, p))) {
        ++p;
    }
    span.nameEnd = p;
    SkipSpaces(text, p);
    if (span.nameEnd == span.nameStart || At(text, p) != '=') {
        return false;
    }
    ++p;
    SkipSpaces(text, p);
    const char quote = At(text, p);
    if (quote != '"' && quote != '\'') {
        return false;
    }
    const std::size_t close = text.find(quote, p + 1);
    if (close == kNpos) {
        return false;
    }
    span.valueStart = p + 1;
    span.valueEnd = close;
    offset = close + 1;
    return true;
}

// ---------------------------------------------------------------------------------------
// UTF-8 helpers.

// ---------------------------------------------------------------------------------------
// iconv conversions with replacement, so that no input can stop a conversion half way.

// How far to skip past an input sequence iconv refused.
using SkipRule = std::size_t (*)(std::string_view input, std::size_t offset);

std::size_t SkipOneByte(std::string_view, std::size_t) {
    return 1;
}

std::size_t SkipOneUtf8Character(std::string_view input, std::size_t offset) {
    return std::max<std::size_t>(1, platform::Utf8SequenceLength(input, offset));
}

class IconvHandle {
public:
    IconvHandle(const std::string& to, const std::string& from)
        : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~IconvHandle() {
        if (IsOpen()) {
            iconv_close(handle_);
        }
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool IsOpen() const {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is how iconv_open reports failure
        return handle_ != reinterpret_cast<iconv_t>(-1);
    }
    iconv_t Get() const { return handle_; }

private:
    iconv_t handle_;
};

bool CanConvert(const std::string& to, const std::string& from) {
    return IconvHandle(to, from).IsOpen();
}

// Converts `input`; every sequence iconv cannot take becomes `replacement` (already in
// the target encoding). False only when iconv does not know one of the encodings.
bool Convert(std::string_view input, const std::string& to, const std::string& from,
             const std::string& replacement, SkipRule skip, std::string& out) {
    IconvHandle converter(to, from);
    if (!converter.IsOpen()) {
        return false;
    }
    out.clear();
    char buffer[4096];
    std::size_t offset = 0;
    while (offset < input.size()) {
        // iconv's interface is not const-correct; it never writes through the input.
        char* in = const_cast<char*>(input.data() + offset);
        std::size_t inLeft = input.size() - offset;
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter.Get(), &in, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        offset = input.size() - inLeft;
        if (result != static_cast<std::size_t>(-1) || error == E2BIG) {
            continue;
        }
        out += replacement;
        if (error != EILSEQ) {
            break;  // EINVAL: the input ends inside a sequence
        }
        offset += skip(input, offset);
        iconv(converter.Get(), nullptr, nullptr, nullptr, nullptr);  // leave any shift state
    }
    // Stateful encodings may need a closing shift sequence.
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    iconv(converter.Get(), nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    return true;
}

// ---------------------------------------------------------------------------------------
// Encoding names.

bool IsUtf8Name(const std::string& name) {
    const std::string upper = ToUpperAscii(name);
    return upper == "UTF-8" || upper == "UTF8";
}

// Encodings whose text cannot have been read as 8-bit bytes in the first place.
bool IsWideEncodingName(const std::string& name) {
    const std::string upper = ToUpperAscii(name);
    for (const char* prefix : {"UTF-16", "UTF16", "UTF-32", "UTF32", "UCS-2", "UCS2", "UCS-4", "UCS4"}) {
        if (upper.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Labels that documents use for a smaller encoding than the one they are really written
// in; decoding with the larger one is what browsers do and loses nothing.
std::string DecodingNameFor(const std::string& declared) {
    const std::string upper = ToUpperAscii(declared);
    if (upper == "GB2312" || upper == "GB_2312-80" || upper == "X-GBK") {
        return "GBK";
    }
    if (upper == "ISO-8859-1" || upper == "LATIN1" || upper == "US-ASCII" || upper == "ASCII") {
        return "WINDOWS-1252";
    }
    return declared;
}

// The code page of text that is neither marked, declared nor UTF-8: the charset of the
// user's locale (read from the environment, without touching the process locale) unless
// that is UTF-8 or plain ASCII, else windows-1252.
std::string LegacyEncoding() {
    std::string codeset;
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        if (const char* name = nl_langinfo_l(CODESET, locale)) {
            codeset = name;
        }
        freelocale(locale);
    }
    const std::string upper = ToUpperAscii(codeset);
    if (codeset.empty() || IsUtf8Name(codeset) || upper == "ANSI_X3.4-1968" || upper == "ASCII" ||
        !CanConvert("UTF-8", codeset)) {
        return "WINDOWS-1252";
    }
    return codeset;
}

// Value of the pseudo-attribute `encoding` of an XML declaration at the start of `text`.
std::string XmlDeclarationEncoding(const std::string& text) {
    std::size_t p = 0;
    SkipSpaces(text, p);
    if (!StartsWithAt(text, p, "<?xml") || !IsSpace(At(text, p + 5))) {
        return {};
    }
    const std::size_t close = text.find("?>", p);
    p += 5;
    while (p < close && p < text.size()) {
        SkipSpaces(text, p);
        AttributeSpan span;
        if (!IsNameStart(At(text, p)) || !ScanAttribute(text, p, span) || span.valueEnd > close) {
            return {};
        }
        if (text.compare(span.nameStart, span.nameEnd - span.nameStart, "encoding") == 0) {
            return text.substr(span.valueStart, span.valueEnd - span.valueStart);
        }
    }
    return {};
}

// Charset of an HTML <meta http-equiv="Content-Type" content="...; charset=NAME">.
std::string HtmlMetaCharset(const std::string& text) {
    const std::string lower = ToLowerAscii(text);
    for (std::size_t meta = lower.find("<meta"); meta != kNpos; meta = lower.find("<meta", meta + 5)) {
        const std::size_t close = std::min(lower.find('>', meta), lower.size());
        const std::string tag = lower.substr(meta, close - meta);
        const std::size_t charset = tag.find("charset=");
        if (tag.find("http-equiv") == kNpos || tag.find("content-type") == kNpos || charset == kNpos) {
            continue;
        }
        std::size_t end = charset + 8;
        while (end < tag.size() && (IsAsciiLetter(tag[end]) || IsDigit(tag[end]) || tag[end] == '-' ||
                                    tag[end] == '_' || tag[end] == '.' || tag[end] == ':')) {
            ++end;
        }
        // Take the name from the original text: case matters to nobody, but keep it as written.
        return text.substr(meta + charset + 8, end - charset - 8);
    }
    return {};
}

// The encoding named near the start of 8-bit text, as written; empty when none is.
std::string DeclaredEncoding(const std::string& bytes) {
    const std::string window = bytes.substr(0, kDeclarationWindow);
    const std::string declared = XmlDeclarationEncoding(window);
    return declared.empty() ? HtmlMetaCharset(window) : declared;
}

// A declared encoding in a form iconv can decode, or empty when we cannot use it.
std::string UsableEncoding(const std::string& declared) {
    if (declared.empty() || IsWideEncodingName(declared)) {
        return {};  // a wide encoding: the text was readable as 8-bit bytes, so it is wrong
    }
    const std::string name = DecodingNameFor(declared);
    return IsUtf8Name(name) || CanConvert("UTF-8", name) ? name : std::string{};
}

// The encoding of a file without byte-order mark that is not UTF-16: the declared one, or
// UTF-8 for a document that starts right away with markup, else judged by the bytes.
std::string NarrowEncodingOf(const std::string& bytes) {
    const std::string declared = DeclaredEncoding(bytes);
    if (std::string usable = UsableEncoding(declared); !usable.empty()) {
        return usable;
    }
    if (declared.empty() && !bytes.empty() && bytes[0] == '<') {
        return "UTF-8";
    }
    // Nothing declared, or a name we cannot use.
    return platform::IsValidUtf8(bytes) ? "UTF-8" : LegacyEncoding();
}

// 8-bit text in `encoding` to UTF-8. iconv's output is checked again: glibc reads names
// loosely ("UTF-\xFF8" is UTF-8 to it) and then passes five-byte sequences through.
std::string DecodeNarrow(std::string_view bytes, const std::string& encoding) {
    std::string out;
    if (IsUtf8Name(encoding) || !Convert(bytes, "UTF-8", encoding, kReplacementCharacter, SkipOneByte, out)) {
        return platform::SanitizeUtf8(bytes);
    }
    return platform::SanitizeUtf8(out);
}

// ---------------------------------------------------------------------------------------
// Named references: the XML five and the HTML 4 entities documents commonly carry.

// HTML 4 Latin-1 entities, U+00A0 to U+00FF in order.
constexpr const char* kLatin1Entities[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

struct NamedEntity {
    const char* name;
    std::uint32_t codePoint;
};

constexpr NamedEntity kOtherEntities[] = {
    {"lt", '<'},        {"amp", '&'},       {"gt", '>'},        {"apos", '\''},     {"quot", '"'},
    {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},  {"scaron", 0x161},  {"Yuml", 0x178},
    {"fnof", 0x192},    {"circ", 0x2C6},    {"tilde", 0x2DC},   {"Alpha", 0x391},   {"Beta", 0x392},
    {"Gamma", 0x393},   {"Delta", 0x394},   {"Theta", 0x398},   {"Lambda", 0x39B},  {"Pi", 0x3A0},
    {"Sigma", 0x3A3},   {"Phi", 0x3A6},     {"Omega", 0x3A9},   {"alpha", 0x3B1},   {"beta", 0x3B2},
    {"gamma", 0x3B3},   {"delta", 0x3B4},   {"epsilon", 0x3B5}, {"theta", 0x3B8},   {"lambda", 0x3BB},
    {"mu", 0x3BC},      {"pi", 0x3C0},      {"sigma", 0x3C3},   {"tau", 0x3C4},     {"phi", 0x3C6},
    {"omega", 0x3C9},   {"ensp", 0x2002},   {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwnj", 0x200C},
    {"zwj", 0x200D},    {"lrm", 0x200E},    {"rlm", 0x200F},    {"ndash", 0x2013},  {"mdash", 0x2014},
    {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D},
    {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022},   {"hellip", 0x2026},
    {"permil", 0x2030}, {"prime", 0x2032},  {"Prime", 0x2033},  {"lsaquo", 0x2039}, {"rsaquo", 0x203A},
    {"oline", 0x203E},  {"frasl", 0x2044},  {"euro", 0x20AC},   {"trade", 0x2122},  {"larr", 0x2190},
    {"uarr", 0x2191},   {"rarr", 0x2192},   {"darr", 0x2193},   {"harr", 0x2194},   {"minus", 0x2212},
    {"infin", 0x221E},  {"asymp", 0x2248},  {"ne", 0x2260},     {"le", 0x2264},     {"ge", 0x2265},
    {"spades", 0x2660}, {"clubs", 0x2663},  {"hearts", 0x2665}, {"diams", 0x2666},
};

// Code point of a named entity, or 0 when the name is not one we know.
std::uint32_t NamedEntityCodePoint(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kLatin1Entities); ++i) {
        if (name == kLatin1Entities[i]) {
            return static_cast<std::uint32_t>(0xA0 + i);
        }
    }
    for (const NamedEntity& entity : kOtherEntities) {
        if (name == entity.name) {
            return entity.codePoint;
        }
    }
    return 0;
}

// Code point of "#123" or "#x7B", or 0 when the digits are missing, malformed or do not
// name a character (zero, a surrogate, beyond U+10FFFF).
std::uint32_t CharacterReferenceCodePoint(std::string_view body) {
    const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) {
        return 0;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        std::uint32_t digit = 0;
        if (IsDigit(c)) {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return 0;
        }
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF) {
            return 0;
        }
    }
    return (value >= 0xD800 && value <= 0xDFFF) ? 0 : value;
}

// Decodes the reference starting at raw[ampersand] into `out`; returns how many bytes it
// took, 0 when the text there is not a reference we recognise.
std::size_t DecodeReferenceAt(const std::string& raw, std::size_t ampersand, std::string& out) {
    // Look for the ';' only as far as a reference can reach, so that a value full of
    // ampersands still decodes in linear time.
    const std::string_view window = std::string_view(raw).substr(ampersand + 1, kMaxReferenceLength + 1);
    const std::size_t length = window.find(';');
    if (length == kNpos) {
        return 0;
    }
    const std::size_t semicolon = ampersand + 1 + length;
    const std::string_view body(raw.data() + ampersand + 1, semicolon - ampersand - 1);
    const std::uint32_t codePoint =
        !body.empty() && body[0] == '#' ? CharacterReferenceCodePoint(body) : NamedEntityCodePoint(body);
    if (codePoint == 0) {
        return 0;
    }
    platform::AppendUtf8(codePoint, out);
    return semicolon - ampersand + 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The index: one pass over the text that records every element and checks the structure.
// Comments, CDATA sections, processing instructions, the doctype (with its internal
// subset) and quoted attribute values are skipped, so a '<' inside them is never taken
// for a tag.

class XmlDocument::Indexer {
public:
    Indexer(const std::string& text, std::vector<Element>& elements) : text_(text), elements_(elements) {}

    bool Run() {
        elements_.clear();
        if (text_.find('\0') != kNpos) {
            return false;  // the parser would stop there and see a different document
        }
        while ((offset_ = text_.find('<', offset_)) != kNpos) {
            if (!ParseMarkup()) {
                return false;
            }
        }
        return open_.empty();
    }

private:
    bool ParseMarkup() {
        if (StartsWithAt(text_, offset_, "<?")) {
            return SkipPast("?>", offset_ + 2);
        }
        if (StartsWithAt(text_, offset_, "<!--")) {
            return SkipPast("-->", offset_ + 4);
        }
        if (StartsWithAt(text_, offset_, "<![CDATA[")) {
            return SkipPast("]]>", offset_ + 9);
        }
        if (StartsWithAt(text_, offset_, "<!DOCTYPE")) {
            return SkipDoctype();
        }
        if (StartsWithAt(text_, offset_, "</")) {
            return ParseEndTag();
        }
        return IsNameStart(At(text_, offset_ + 1)) && ParseStartTag();
    }

    bool SkipPast(std::string_view terminator, std::size_t from) {
        const std::size_t found = text_.find(terminator, from);
        if (found == kNpos) {
            return false;
        }
        offset_ = found + terminator.size();
        return true;
    }

    bool SkipDoctype() {
        std::size_t p = offset_ + 9;
        int depth = 0;  // inside the internal subset's brackets
        while (p < text_.size()) {
            const char c = text_[p];
            std::size_t skipTo = kNpos;
            if (c == '"' || c == '\'') {
                skipTo = text_.find(c, p + 1);
                skipTo = skipTo == kNpos ? kNpos : skipTo + 1;
            } else if (StartsWithAt(text_, p, "<!--")) {
                skipTo = text_.find("-->", p + 4);
                skipTo = skipTo == kNpos ? kNpos : skipTo + 3;
            } else if (StartsWithAt(text_, p, "<?")) {
                skipTo = text_.find("?>", p + 2);
                skipTo = skipTo == kNpos ? kNpos : skipTo + 2;
            } else if (c == '>' && depth == 0) {
                offset_ = p + 1;
                return true;
            } else {
                depth += c == '[' ? 1 : c == ']' ? -1 : 0;
                if (depth < 0) {
                    return false;
                }
                skipTo = p + 1;
            }
            if (skipTo == kNpos) {
                return false;
            }
            p = skipTo;
        }
        return false;
    }

    bool ParseStartTag() {
        Element element;
        element.start = offset_;
        std::size_t p = offset_ + 1;
        while (IsNameChar(At(text_, p))) {
            ++p;
        }
        element.nameEnd = p;
        if (!ParseAttributes(p, element.selfClosing)) {
            return false;
        }
        element.startTagEnd = p;
        element.endTagStart = p;
        element.end = p;
        AddElement(element);
        offset_ = p;
        return true;
    }

    // Reads the attributes and the tag's close; `p` ends just after the '>'.
    bool ParseAttributes(std::size_t& p, bool& selfClosing) {
        for (;;) {
            const bool spaced = SkipSpaces(text_, p);
            const char c = At(text_, p);
            if (c == '>' || (c == '/' && At(text_, p + 1) == '>')) {
                selfClosing = c == '/';
                p += selfClosing ? 2 : 1;
                return true;
            }
            AttributeSpan span;
            if (!spaced || !IsNameStart(c) || !ScanAttribute(text_, p, span)) {
                return false;
            }
        }
    }

    void AddElement(Element element) {
        const int index = static_cast<int>(elements_.size());
        element.parent = open_.empty() ? kNone : open_.back();
        int& previous = element.parent == kNone ? lastTopLevel_ : lastChild_[element.parent];
        if (previous != kNone) {
            elements_[previous].nextSibling = index;
        } else if (element.parent != kNone) {
            elements_[element.parent].firstChild = index;
        }
        previous = index;
        const bool open = !element.selfClosing;
        elements_.push_back(element);
        lastChild_.push_back(kNone);
        if (open) {
            open_.push_back(index);
        }
    }

    bool ParseEndTag() {
        std::size_t p = offset_ + 2;
        while (IsNameChar(At(text_, p))) {
            ++p;
        }
        if (open_.empty()) {
            return false;
        }
        Element& element = elements_[open_.back()];
        const std::size_t nameLength = element.nameEnd - element.start - 1;
        if (p - offset_ - 2 != nameLength ||
            text_.compare(offset_ + 2, nameLength, text_, element.start + 1, nameLength) != 0) {
            return false;
        }
        SkipSpaces(text_, p);
        if (At(text_, p) != '>') {
            return false;
        }
        element.endTagStart = offset_;
        element.end = p + 1;
        open_.pop_back();
        offset_ = p + 1;
        return true;
    }

    const std::string& text_;
    std::vector<Element>& elements_;
    std::size_t offset_ = 0;
    std::vector<int> open_;       // elements whose end tag is still to come
    std::vector<int> lastChild_;  // per element, its last child so far
    int lastTopLevel_ = kNone;
};

bool XmlDocument::BuildIndex(const std::string& text, std::vector<Element>& elements) {
    return Indexer(text, elements).Run();
}

// The same text through pugixml: it must parse without error and yield the same elements
// at the same places with the same nesting, else one of the two has misread the text and
// we trust neither.
bool XmlDocument::ParserAgrees(const std::string& text, const std::vector<Element>& elements) {
    pugi::xml_document parsed;
    const unsigned options = pugi::parse_minimal | pugi::parse_declaration | pugi::parse_doctype |
                             pugi::parse_comments | pugi::parse_cdata | pugi::parse_pi;
    const pugi::xml_parse_result result =
        parsed.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (result.status != pugi::status_ok && result.status != pugi::status_no_document_element) {
        return false;
    }
    std::vector<int> depths;  // ours, per element
    std::size_t next = 0;
    int depth = 0;
    pugi::xml_node node = parsed.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            if (next >= elements.size()) {
                return false;
            }
            const Element& element = elements[next];
            const int ourDepth =
                element.parent == kNone ? 0 : depths[static_cast<std::size_t>(element.parent)] + 1;
            depths.push_back(ourDepth);
            const std::string_view name(text.data() + element.start + 1, element.nameEnd - element.start - 1);
            // Same name at the same depth is not enough: a doctype or CDATA section read
            // differently can hide one element from each side. Compare where it starts.
            const bool samePlace = node.offset_debug() == static_cast<std::ptrdiff_t>(element.start + 1);
            if (ourDepth != depth || name != node.name() || !samePlace) {
                return false;
            }
            ++next;
        }
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        while (node != parsed && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        node = node == parsed ? pugi::xml_node() : node.next_sibling();
    }
    return next == elements.size();
}

// ---------------------------------------------------------------------------------------

XmlDocument::XmlDocument() = default;

bool XmlDocument::SetText(const std::string& utf8Text) {
    text_ = utf8Text;
    bom_ = ByteOrderMark::None;
    ResetPosition();
    indexed_ = BuildIndex(text_, elements_) && ParserAgrees(text_, elements_);
    if (!indexed_) {
        elements_.clear();
    }
    // Exactly one root: the first element is top level, and it has no top-level sibling.
    wellFormed_ = indexed_ && HasRoot() && elements_[0].nextSibling == kNone;
    if (HasRoot() && !wellFormed_) {
        indexed_ = false;
        elements_.clear();
    }
    return wellFormed_;
}

bool XmlDocument::LoadFile(const std::string& path) {
    const platform::BoundedFile file = platform::ReadBoundedFile(path, kMaxFileBytes);
    if (file.refusal != platform::FileRefusal::kNone) {
        SetText(std::string());
        return false;
    }
    ByteOrderMark bom = ByteOrderMark::None;
    const bool wellFormed = SetText(DecodeFileBytes(file.bytes, &bom));
    bom_ = bom;
    return wellFormed;
}

bool XmlDocument::SaveFile(const std::string& path) const {
    return platform::WriteFileAtomically(path, EncodeFileBytes(text_));
}

std::string XmlDocument::DecodeFileBytes(const std::string& bytes, ByteOrderMark* bom) {
    const std::string_view all(bytes);
    ByteOrderMark found = ByteOrderMark::None;
    std::string text;
    if (all.substr(0, 3) == "\xEF\xBB\xBF") {
        found = ByteOrderMark::Utf8;
        text = platform::SanitizeUtf8(all.substr(3));
    } else if (all.substr(0, 2) == "\xFF\xFE" || all.substr(0, 2) == "\xFE\xFF") {
        found = all[0] == '\xFF' ? ByteOrderMark::Utf16LE : ByteOrderMark::Utf16BE;
        text = platform::Utf16BytesToUtf8(all.substr(2), found == ByteOrderMark::Utf16BE);
    } else if (all.substr(0, 4) == std::string_view("<\0?\0", 4) ||
               all.substr(0, 4) == std::string_view("\0<\0?", 4)) {
        // UTF-16 without a mark, as SaveFile writes a document declared "UTF-16": the
        // declaration's first characters give the byte order away.
        text = platform::Utf16BytesToUtf8(all, all[0] == '\0');
    } else {
        text = DecodeNarrow(all, NarrowEncodingOf(bytes));
    }
    if (bom != nullptr) {
        *bom = found;
    }
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

std::string XmlDocument::EncodeFileBytes(const std::string& utf8Text) {
    std::string encoding = XmlDeclarationEncoding(utf8Text);
    const std::string upper = ToUpperAscii(encoding);
    if (encoding.empty() || IsUtf8Name(encoding)) {
        return utf8Text;
    }
    // Without an explicit byte order iconv would write a byte-order mark; documents are
    // written without one, little-endian.
    if (upper == "UTF-16" || upper == "UTF-32" || upper == "UCS-2" || upper == "UCS-4") {
        encoding += "LE";
    }
    std::string question;
    std::string out;
    if (!Convert("?", encoding, "UTF-8", "", SkipOneByte, question) ||
        !Convert(utf8Text, encoding, "UTF-8", question, SkipOneUtf8Character, out)) {
        return utf8Text;  // an encoding iconv does not know: keep the text readable as UTF-8
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Cursor.

void XmlDocument::ResetPosition() {
    parent_ = kNone;
    current_ = kNone;
    child_ = kNone;
}

bool XmlDocument::NameEquals(int element, const std::string& name) const {
    const Element& e = elements_[static_cast<std::size_t>(element)];
    const std::size_t length = e.nameEnd - e.start - 1;
    return length == name.size() && text_.compare(e.start + 1, length, name) == 0;
}

bool XmlDocument::FindNext(const std::string& name) {
    int candidate = kNone;
    if (current_ != kNone) {
        candidate = elements_[static_cast<std::size_t>(current_)].nextSibling;
    } else if (parent_ != kNone) {
        candidate = elements_[static_cast<std::size_t>(parent_)].firstChild;
    } else if (HasRoot()) {
        candidate = 0;
    }
    while (candidate != kNone && !NameEquals(candidate, name)) {
        candidate = elements_[static_cast<std::size_t>(candidate)].nextSibling;
    }
    if (candidate == kNone) {
        return false;
    }
    current_ = candidate;
    child_ = kNone;
    return true;
}

bool XmlDocument::EnterElement() {
    if (current_ == kNone) {
        return false;
    }
    parent_ = current_;
    current_ = child_;
    child_ = kNone;
    return true;
}

bool XmlDocument::LeaveElement() {
    if (parent_ == kNone) {
        return false;
    }
    child_ = current_;
    current_ = parent_;
    parent_ = elements_[static_cast<std::size_t>(parent_)].parent;
    return true;
}

std::string XmlDocument::CurrentName() const {
    if (current_ == kNone) {
        return {};
    }
    const Element& e = elements_[static_cast<std::size_t>(current_)];
    return text_.substr(e.start + 1, e.nameEnd - e.start - 1);
}

// ---------------------------------------------------------------------------------------
// Attributes.

bool XmlDocument::FindAttribute(int element, const std::string& name, std::size_t& valueStart,
                                std::size_t& valueEnd) const {
    const Element& e = elements_[static_cast<std::size_t>(element)];
    std::size_t p = e.nameEnd;
    for (;;) {
        SkipSpaces(text_, p);
        AttributeSpan span;
        if (p >= e.startTagEnd || !IsNameStart(At(text_, p)) || !ScanAttribute(text_, p, span)) {
            return false;
        }
        if (span.nameEnd - span.nameStart == name.size() &&
            text_.compare(span.nameStart, name.size(), name) == 0) {
            valueStart = span.valueStart;
            valueEnd = span.valueEnd;
            return true;
        }
    }
}

std::string XmlDocument::GetAttribute(const std::string& name) const {
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
    if (current_ == kNone || !FindAttribute(current_, name, valueStart, valueEnd)) {
        return {};
    }
    return DecodeReferences(text_.substr(valueStart, valueEnd - valueStart));
}

bool XmlDocument::HasAttribute(const std::string& name) const {
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
    return current_ != kNone && FindAttribute(current_, name, valueStart, valueEnd);
}

bool XmlDocument::SetAttribute(const std::string& name, const std::string& value) {
    if (current_ == kNone || !IsValidName(name)) {
        return false;
    }
    // A zero character cannot be written in XML at all; files lose theirs on loading too.
    std::string cleanValue = value;
    cleanValue.erase(std::remove(cleanValue.begin(), cleanValue.end(), '\0'), cleanValue.end());
    const std::string quoted = "\"" + EscapeAttribute(cleanValue) + "\"";
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
    if (FindAttribute(current_, name, valueStart, valueEnd)) {
        return ReplaceText(valueStart - 1, valueEnd - valueStart + 2, quoted);
    }
    const Element& e = elements_[static_cast<std::size_t>(current_)];
    const std::size_t tagClose = e.startTagEnd - (e.selfClosing ? 2 : 1);
    // "<e a="1" />" keeps its blank before the close: the new attribute goes before it.
    if (IsSpace(text_[tagClose - 1])) {
        return ReplaceText(tagClose - 1, 0, " " + name + "=" + quoted);
    }
    return ReplaceText(tagClose, 0, " " + name + "=" + quoted);
}

std::string XmlDocument::DecodeReferences(const std::string& raw) {
    std::string out;
    out.reserve(raw.size());
    std::size_t offset = 0;
    for (std::size_t ampersand = raw.find('&'); ampersand != kNpos; ampersand = raw.find('&', offset)) {
        out.append(raw, offset, ampersand - offset);
        const std::size_t used = DecodeReferenceAt(raw, ampersand, out);
        if (used == 0) {
            out += '&';
        }
        offset = ampersand + std::max<std::size_t>(used, 1);
    }
    out.append(raw, offset, kNpos);
    return out;
}

std::string XmlDocument::EscapeAttribute(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Editing.

bool XmlDocument::AppendElement(const std::string& name) {
    if (!indexed_ || !IsValidName(name)) {
        return false;
    }
    const std::string element = "<" + name + "/>\r\n";
    if (current_ != kNone) {
        if (parent_ == kNone) {
            return false;  // a sibling of the root would be a second root
        }
        std::size_t offset = elements_[static_cast<std::size_t>(current_)].end;
        // Keep the line break that ends the current element's line with it.
        if (StartsWithAt(text_, offset, "\r\n")) {
            offset += 2;
        } else if (At(text_, offset) == '\n') {
            offset += 1;
        }
        return InsertElement(offset, 0, element, 0);
    }
    if (parent_ == kNone) {
        return !HasRoot() && InsertElement(text_.size(), 0, element, 0);
    }
    const Element& parent = elements_[static_cast<std::size_t>(parent_)];
    if (!parent.selfClosing) {
        return InsertElement(parent.endTagStart, 0, element, 0);
    }
    // <p .../> becomes <p ...>, the child on its own line, </p>.
    const std::string parentName = text_.substr(parent.start + 1, parent.nameEnd - parent.start - 1);
    return InsertElement(parent.startTagEnd - 2, 2, ">\r\n" + element + "</" + parentName + ">", 3);
}

// Replaces text, then makes the element whose '<' is at `tagOffset` within `replacement`
// current.
bool XmlDocument::InsertElement(std::size_t offset, std::size_t length, const std::string& replacement,
                                std::size_t tagOffset) {
    if (!ReplaceText(offset, length, replacement)) {
        return false;
    }
    current_ = ElementAt(offset + tagOffset);
    child_ = kNone;
    wellFormed_ = HasRoot();
    return current_ != kNone;
}

// Edits the text and re-indexes it. The cursor keeps pointing at the same elements: they
// are found again by their start offsets, moved by the size change when they come after
// the edit. An edit whose result cannot be indexed is not made.
bool XmlDocument::ReplaceText(std::size_t offset, std::size_t length, const std::string& replacement) {
    std::string edited = text_;
    edited.replace(offset, length, replacement);
    std::vector<Element> index;
    if (!BuildIndex(edited, index)) {
        return false;
    }
    const auto startAfterEdit = [&](int element) -> std::size_t {
        if (element == kNone) {
            return kNpos;
        }
        const std::size_t start = elements_[static_cast<std::size_t>(element)].start;
        return start >= offset + length ? start - length + replacement.size() : start;
    };
    const std::size_t parentStart = startAfterEdit(parent_);
    const std::size_t currentStart = startAfterEdit(current_);
    const std::size_t childStart = startAfterEdit(child_);
    text_ = std::move(edited);
    elements_ = std::move(index);
    parent_ = ElementAt(parentStart);
    current_ = ElementAt(currentStart);
    child_ = ElementAt(childStart);
    return true;
}

int XmlDocument::ElementAt(std::size_t startOffset) const {
    const auto found =
        std::lower_bound(elements_.begin(), elements_.end(), startOffset,
                         [](const Element& e, std::size_t offset) { return e.start < offset; });
    if (found == elements_.end() || found->start != startOffset) {
        return kNone;
    }
    return static_cast<int>(found - elements_.begin());
}

}  // namespace whisker
