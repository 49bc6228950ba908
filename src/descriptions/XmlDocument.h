#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace whisker {

// One XML file in memory with cursor-style navigation. Every XML file Whisker reads or
// writes (catalogue, mouse descriptions, exchange files) goes through this class.
//
// The document text is kept as UTF-8 (files in other encodings are converted on load and
// back on save) together with an index of the element positions. The cursor has three
// element references, each possibly "none": parent (whose children are walked), current
// (what the attribute operations apply to) and child (where a descent starts). A fresh or
// freshly loaded document has all three at none: top level, before the first element.
//
// Nothing throws; failures are false or empty text. One object per file, one thread.
class XmlDocument {
public:
    enum class ByteOrderMark { None, Utf8, Utf16LE, Utf16BE };

    // The declaration writers start a new document with.
    static constexpr const char* kUtf8Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

    XmlDocument();

    // Replaces the text, rebuilds the index and resets the cursor. True when the text is
    // well formed: exactly one root element and no structural error. Text that is only
    // missing its root (a bare declaration, say) returns false but can still be given one
    // with AppendElement; other refused text leaves nothing to navigate or edit.
    bool SetText(const std::string& utf8Text);
    const std::string& Text() const { return text_; }

    // The catalogue and the mouse descriptions are a few kilobytes.
    static constexpr std::size_t kMaxFileBytes = std::size_t{4} * 1024 * 1024;

    // Reads and decodes a file (byte-order mark, declared encoding, UTF-8 test, legacy
    // fallback), then behaves like SetText. False without reading it when it is not a
    // regular file or is larger than kMaxFileBytes.
    bool LoadFile(const std::string& path);
    // Writes the text in the encoding its XML declaration names (UTF-8 when none), with
    // no byte-order mark, replacing the file.
    bool SaveFile(const std::string& path) const;

    ByteOrderMark LoadedByteOrderMark() const { return bom_; }
    bool IsWellFormed() const { return wellFormed_; }

    // Cursor operations.
    bool FindNext(const std::string& name);
    bool EnterElement();
    bool LeaveElement();
    // Resets the cursor to the top level, before the first element.
    void ResetPosition();

    // Name of the current element, empty when there is none.
    std::string CurrentName() const;

    // Attribute of the current element with references decoded; empty when absent.
    std::string GetAttribute(const std::string& name) const;
    // Whether the current element has the attribute (possibly with an empty value).
    bool HasAttribute(const std::string& name) const;
    // Sets (replaces in place or appends) an attribute of the current element, escaped,
    // in double quotes. False when there is no current element or the name is not a
    // valid attribute name.
    bool SetAttribute(const std::string& name, const std::string& value);
    // Inserts an empty element after the current one (as the parent's last child when
    // current is none) followed by CR LF, and makes it current. An empty parent is
    // rewritten with a separate end tag. False for an invalid name, or when the insertion
    // would give the document a second root element.
    bool AppendElement(const std::string& name);

    // Decodes entity and character references as GetAttribute does (exposed for tests).
    static std::string DecodeReferences(const std::string& raw);
    // Escapes < & > ' " for an attribute value.
    static std::string EscapeAttribute(const std::string& value);

    // The file decoding of LoadFile: the raw bytes of a file to UTF-8 text without U+0000,
    // invalid sequences replaced by U+FFFD. `bom` (may be null) receives the mark found.
    static std::string DecodeFileBytes(const std::string& bytes, ByteOrderMark* bom);
    // The file encoding of SaveFile: UTF-8 text to the bytes of the encoding its XML
    // declaration names; characters that encoding cannot hold become '?'.
    static std::string EncodeFileBytes(const std::string& utf8Text);

private:
    static constexpr int kNone = -1;

    struct Element {
        std::size_t start = 0;        // offset of '<'
        std::size_t nameEnd = 0;      // offset just after the name
        std::size_t startTagEnd = 0;  // offset just after the start tag's '>'
        std::size_t endTagStart = 0;  // offset of the end tag's '<' (== startTagEnd when empty)
        std::size_t end = 0;          // offset just after the end tag (== startTagEnd when empty)
        bool selfClosing = false;     // written as <name .../>
        int parent = kNone;
        int firstChild = kNone;
        int nextSibling = kNone;
    };
    class Indexer;

    static bool BuildIndex(const std::string& text, std::vector<Element>& elements);
    static bool ParserAgrees(const std::string& text, const std::vector<Element>& elements);
    bool ReplaceText(std::size_t offset, std::size_t length, const std::string& replacement);
    bool InsertElement(std::size_t offset, std::size_t length, const std::string& replacement,
                       std::size_t tagOffset);
    // Offsets of the value (inside its quotes) of the element's first attribute `name`.
    bool FindAttribute(int element, const std::string& name, std::size_t& valueStart,
                       std::size_t& valueEnd) const;
    bool NameEquals(int element, const std::string& name) const;
    bool HasRoot() const { return !elements_.empty(); }
    int ElementAt(std::size_t startOffset) const;

    std::string text_;
    std::vector<Element> elements_;  // in document order; the first one is the root
    bool indexed_ = false;           // elements_ describes text_ (which may still lack a root)
    bool wellFormed_ = false;
    ByteOrderMark bom_ = ByteOrderMark::None;
    int parent_ = kNone;
    int current_ = kNone;
    int child_ = kNone;
};

}  // namespace whisker
