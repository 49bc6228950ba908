/*
 * Exercises XmlDocument, which loads file bytes, decodes them to UTF-8 text using a byte-order
 * mark, an encoding declaration or the content itself, and accepts the text only if it is
 * well-formed with one root. Navigation is a cursor: ResetPosition puts it before the root, and
 * FindNext searches forward among the siblings at the current level. EnterElement and LeaveElement
 * move down to the children and back up, with LeaveElement remembering the child left so that
 * entering again resumes there. SetAttribute and AppendElement edit the text in place at the
 * cursor, which keeps finding its elements after the text moves, and SaveFile writes the text in
 * the encoding its declaration names.
 */
#include "descriptions/XmlDocument.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace whisker {
namespace {

using test::ReadFileBytes;
using test::ScopedEnv;
using test::ScopedTempDir;
using test::Utf16Bytes;
using test::WriteFileBytes;
using Bom = XmlDocument::ByteOrderMark;

// Reads the attribute `name` of the first element called `element` below the root.
std::string ChildAttribute(XmlDocument& doc, const std::string& root, const std::string& element,
                           const std::string& name) {
    // Rewinding first makes the helper give the same answer whatever earlier calls left the cursor
    // on.
    doc.ResetPosition();
    // The chain stops at the first step that fails, so a missing root or child gives the marker
    // text instead of reading an attribute of the wrong element.
    if (!doc.FindNext(root) || !doc.EnterElement() || !doc.FindNext(element)) {
        return "<missing>";
    }
    return doc.GetAttribute(name);
}

// --- Reading files -----------------------------------------------------------------------

// A catalogue with characters outside Latin-1 and outside the BMP, in every form with a
// byte-order mark: each must read exactly like the UTF-8 original.
TEST(XmlDocumentLoad, MarkedFilesReadLikeTheirUtf8Form) {
    // CRLF breaks are kept, and the product name holds characters of two, three and four UTF-8
    // bytes; the last needs a surrogate pair in UTF-16.
    const std::string utf8 =
        u8"<catalogue>\r\n<product name=\"Souris \u00e9 \u4f60 \U0001F600\"/>\r\n</catalogue>\r\n";
    const std::u16string utf16 =
        u"<catalogue>\r\n<product name=\"Souris \u00e9 \u4f60 \U0001F600\"/>\r\n</catalogue>\r\n";
    struct Case {
        const char* label;
        std::string bytes;
        Bom bom;
    };
    // Each encoded form carries its own mark bytes, and LoadedByteOrderMark must report which one
    // was found, or None for the unmarked UTF-8.
    const std::vector<Case> cases = {
        {"utf-8 without mark", utf8, Bom::None},
        {"utf-8 with mark", "\xEF\xBB\xBF" + utf8, Bom::Utf8},
        {"utf-16 le", "\xFF\xFE" + Utf16Bytes(utf16, false), Bom::Utf16LE},
        {"utf-16 be", "\xFE\xFF" + Utf16Bytes(utf16, true), Bom::Utf16BE},
    };
    ScopedTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFileBytes(dir / "catalogue.xml", c.bytes);
        // A fresh XmlDocument for each case keeps state from carrying over, while the same path is
        // overwritten each time.
        XmlDocument doc;
        ASSERT_TRUE(doc.LoadFile(dir / "catalogue.xml"));
        // Text() holds UTF-8 without the mark whatever form was read, so all four forms compare
        // equal to the same string.
        EXPECT_EQ(doc.Text(), utf8);
        EXPECT_EQ(doc.LoadedByteOrderMark(), c.bom);
        EXPECT_EQ(ChildAttribute(doc, "catalogue", "product", "name"), u8"Souris \u00e9 \u4f60 \U0001F600");
    }
}

// Decoding rules for files without a byte-order mark, in the order they apply.
TEST(XmlDocumentLoad, DecodesUnmarkedFilesByDeclarationThenContent) {
    const ScopedEnv locale("LC_ALL", "C.UTF-8");  // the legacy code page is then windows-1252
    struct Case {
        const char* label;
        std::string bytes;
        std::string text;
    };
    // An unknown declared encoding falls back to the legacy code page even though the text starts
    // with '<'. An undeclared text starting with '<' is read as UTF-8, and its broken bytes become
    // U+FFFD.
    const std::vector<Case> cases = {
        {"declared windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r t=\"caf\xE9 \x80\"/>",
         u8"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r t=\"caf\u00e9 \u20ac\"/>"},
        {"declared GBK", "<?xml version='1.0' encoding='GBK'?><r t=\"\xC4\xE3\xBA\xC3\"/>",
         u8"<?xml version='1.0' encoding='GBK'?><r t=\"\u4f60\u597d\"/>"},
        {"html meta charset",
         "<html><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"><p "
         "t=\"\xC4\xE3\"/></html>",
         u8"<html><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"><p "
         u8"t=\"\u4f60\"/></html>"},
        {"starts with < and is utf-8", u8"<r t=\"\u4f60\"/>", u8"<r t=\"\u4f60\"/>"},
        {"starts with <, broken utf-8 is replaced", "<r t=\"caf\xE9\"/>", u8"<r t=\"caf\ufffd\"/>"},
        {"no '<' first, valid utf-8", u8"\r\n<r t=\"\u00e9\"/>", u8"\r\n<r t=\"\u00e9\"/>"},
        {"no '<' first, invalid utf-8 is legacy", "\r\n<r t=\"caf\xE9\"/>", u8"\r\n<r t=\"caf\u00e9\"/>"},
        {"unknown declared name falls back", "<?xml version=\"1.0\" encoding=\"x-nonsense\"?><r t=\"\xE9\"/>",
         u8"<?xml version=\"1.0\" encoding=\"x-nonsense\"?><r t=\"\u00e9\"/>"},
        {"a name iconv reads as UTF-8 still gives valid UTF-8",
         "<?xml version=\"1.0\" encoding=\"UTF-\xFF"
         "8\"?><r t=\"\xF9\xAA\xAA\xAA\xAA\"/>",
         u8"<?xml version=\"1.0\" encoding=\"UTF-\ufffd8\"?><r t=\"\ufffd\ufffd\ufffd\ufffd\ufffd\"/>"},
        {"zero characters removed", "\xFF\xFE" + Utf16Bytes(u"<r t=\"ab\"/>", false).insert(14, 2, '\0'),
         "<r t=\"ab\"/>"},
        {"unpaired surrogate and odd byte", "\xFF\xFE" + Utf16Bytes(u"<r t=\"\xD800x\"/>", false) + "<",
         u8"<r t=\"\ufffdx\"/>\ufffd"},
    };
    // In the zero-character case, insert(14, 2, '\0') puts one U+0000 unit after the seven units
    // of <r t="a, and the expected text has it removed. The unpaired surrogate and the odd
    // trailing byte each become one U+FFFD.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Called on raw bytes, so these cases check decoding alone, without the well-formedness
        // check LoadFile applies; the html case is decoded even though its meta element is never
        // closed.
        EXPECT_EQ(XmlDocument::DecodeFileBytes(c.bytes, nullptr), c.text);
    }
}

// Files that are not documents are refused, whatever their bytes; nothing is left to
// navigate afterwards.
TEST(XmlDocumentLoad, RefusesMissingEmptyTruncatedAndBinaryFiles) {
    // 37 is odd, so i * 37 & 0xFF runs through all 256 byte values once per 256 steps, and the 512
    // bytes hold every value twice, zero and '<' among them.
    std::string binary;
    for (int i = 0; i < 512; ++i) {
        binary += static_cast<char>((i * 37) & 0xFF);
    }
    struct Case {
        const char* label;
        std::string bytes;
    };
    // The truncated UTF-16 case ends in one extra zero byte, leaving an odd byte count with an
    // incomplete last unit; "only a mark" has a mark and no text at all.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"only a mark", "\xFF\xFE"},
        {"truncated", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<config>\r\n<product name=\"a"},
        {"truncated utf-16", "\xFE\xFF" + Utf16Bytes(u"<config><pro", true) + std::string(1, '\0')},
        {"binary", binary},
    };
    ScopedTempDir dir;
    XmlDocument doc;
    // A missing file and a folder path are both refused.
    EXPECT_FALSE(doc.LoadFile(dir / "missing.xml"));
    EXPECT_FALSE(doc.LoadFile(dir.Path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFileBytes(dir / "file.xml", c.bytes);
        // One XmlDocument is reused for all cases, so these checks also show that a failed load
        // leaves nothing from an earlier attempt to navigate.
        EXPECT_FALSE(doc.LoadFile(dir / "file.xml"));
        EXPECT_FALSE(doc.FindNext("config"));
        EXPECT_FALSE(doc.EnterElement());
        EXPECT_EQ(doc.GetAttribute("name"), "");
    }
}

// --- Well-formedness ---------------------------------------------------------------------

TEST(XmlDocumentText, RefusesIllFormedText) {
    // Among these are a declaration with no root, two roots, a case-mismatched end tag, unclosed
    // comment and CDATA, an unclosed internal subset, and a lowercase doctype. Others have
    // unquoted or unseparated attributes, a bare < in content, or a zero byte, which survives only
    // because that string is built with its length of 9.
    const std::vector<std::string> texts = {
        "",
        "<?xml version=\"1.0\"?>\r\n",
        "<a/><b/>",
        "<a></a>\r\n<a/>",
        "<a><b></a>",
        "<a>",
        "</a>",
        "<a/></a>",
        "<a></A>",
        "<a><!-- never closed </a>",
        "<a><![CDATA[ never closed </a>",
        "<!DOCTYPE a [ <!ENTITY e \"x\"> <a/>",
        "<!doctype a><a/>",
        "<?xml version=1.0?><a/>",
        "<?xml version=\"1.0\"<a/>",
        "<a b=c/>",
        "<a b=\"1\"c=\"2\"/>",
        "<a b=\"1/>",
        "<a> < </a>",
        std::string("<a/>\0<b/>", 9),
        // Read one way, the doctype ends early and the CDATA section hides the second <r>;
        // read the other way, the doctype swallows the first <r>. Either reading has one
        // root, but not the same one.
        "<!DOCTYPE r [ [ ]><r a=\"1\"><![CDATA[ ] ] ]><r a=\"2\">]]></r>",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        XmlDocument doc;
        // A refused text leaves no root to find, besides SetText and IsWellFormed both reporting
        // false.
        EXPECT_FALSE(doc.SetText(text));
        EXPECT_FALSE(doc.IsWellFormed());
        EXPECT_FALSE(doc.FindNext("a"));
    }
}

// Markup-like text inside attribute values, comments, CDATA, processing instructions and
// the doctype's internal subset is not taken for elements.
TEST(XmlDocumentText, IndexesOnlyRealElements) {
    XmlDocument doc;
    // The entity value, the comment holding ]> inside the internal subset, both attribute values,
    // the comment, the CDATA section and the processing instruction all contain markup that must
    // not be indexed. The comment after the root is allowed.
    ASSERT_TRUE(doc.SetText(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE root [ <!ENTITY e \"<fake/>\"> <!-- ]> --> ]>\n"
        "<root a='<fake/>' b=\"x>y\"><!-- <fake/> --><![CDATA[<fake/>]]><?pi <fake/>?><real/></root>\n"
        "<!-- trailing -->\n"));
    ASSERT_TRUE(doc.FindNext("root"));
    // Single and double quotes are both accepted and GetAttribute returns the value without them;
    // a > inside quotes does not end the tag.
    EXPECT_EQ(doc.GetAttribute("a"), "<fake/>");
    EXPECT_EQ(doc.GetAttribute("b"), "x>y");
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_FALSE(doc.FindNext("fake"));
    EXPECT_TRUE(doc.FindNext("real"));
}

// --- Cursor ------------------------------------------------------------------------------

constexpr const char* kCursorFixture =
    "<root>\r\n"
    "<a id=\"1\"/>\r\n"
    "<b id=\"2\"/>\r\n"
    "<a id=\"3\"><c id=\"4\"/></a>\r\n"
    "</root>\r\n";

TEST(XmlDocumentCursor, FindNextOnlyMovesForwardAmongSiblings) {
    XmlDocument doc;
    ASSERT_TRUE(doc.SetText(kCursorFixture));
    // A fresh document has no current element, so there is nothing to enter; FindNext searches
    // only the top level, where root alone sits.
    EXPECT_FALSE(doc.EnterElement());  // nothing current yet
    EXPECT_FALSE(doc.FindNext("a"));   // not at the top level
    ASSERT_TRUE(doc.FindNext("root"));
    EXPECT_FALSE(doc.FindNext("root"));  // one root only
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_FALSE(doc.FindNext("c"));  // a grandchild, not a child
    EXPECT_FALSE(doc.FindNext("A"));  // names compare case-sensitively
    // b and then the second a are found in order, each search starting after the element the
    // previous one found.
    ASSERT_TRUE(doc.FindNext("b"));
    ASSERT_TRUE(doc.FindNext("a"));
    EXPECT_EQ(doc.GetAttribute("id"), "3");

    // "b" only occurs before the current element: the search fails and nothing moves.
    EXPECT_FALSE(doc.FindNext("b"));
    EXPECT_EQ(doc.GetAttribute("id"), "3");
    ASSERT_TRUE(doc.EnterElement());
    // Inside the second a, c is a direct child and is found.
    EXPECT_TRUE(doc.FindNext("c"));
}

TEST(XmlDocumentCursor, LeaveThenEnterResumesAtTheElementLeft) {
    XmlDocument doc;
    ASSERT_TRUE(doc.SetText(kCursorFixture));
    EXPECT_FALSE(doc.LeaveElement());  // already at the top level
    ASSERT_TRUE(doc.FindNext("root") && doc.EnterElement() && doc.FindNext("b"));

    // Leaving makes root current again and remembers b as the child to resume from.
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.CurrentName(), "root");
    EXPECT_FALSE(doc.LeaveElement());

    // Entering again starts from the child left, so the walk goes on after "b".
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_EQ(doc.GetAttribute("id"), "2");
    ASSERT_TRUE(doc.FindNext("a"));
    EXPECT_EQ(doc.GetAttribute("id"), "3");

    // A failed search moves nothing, not even the child to resume from; a successful one
    // forgets it, and entering then starts before the first child.
    ASSERT_TRUE(doc.LeaveElement());
    // b is not at root's level, so this search fails.
    EXPECT_FALSE(doc.FindNext("b"));
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_EQ(doc.GetAttribute("id"), "3");
    doc.ResetPosition();
    ASSERT_TRUE(doc.FindNext("root") && doc.EnterElement());
    // An empty name means nothing is current: the cursor sits before the first child.
    EXPECT_EQ(doc.CurrentName(), "");
    ASSERT_TRUE(doc.FindNext("a"));
    EXPECT_EQ(doc.GetAttribute("id"), "1");
}

// --- Attributes --------------------------------------------------------------------------

TEST(XmlDocumentAttributes, DecodesReferences) {
    struct Case {
        const char* raw;
        const char* decoded;
    };
    // The five predefined entities, decimal and hex character references with x or X, and a set of
    // HTML names are decoded once. Everything else is kept as written: unknown names, case-changed
    // names such as &EURO;, code points 0, surrogates or above 0x10FFFF, overflowing digits, empty
    // or trailing-junk numbers, and a missing semicolon.
    const std::vector<Case> cases = {
        {"&lt;&amp;&gt;&apos;&quot;", "<&>'\""},
        {"&#65;&#x42;&#X43;&#x1F600;", u8"ABC\U0001F600"},
        {"&nbsp;&copy;&eacute;&Eacute;&euro;&hellip;&mdash;&trade;",
         u8"\u00a0\u00a9\u00e9\u00c9\u20ac\u2026\u2014\u2122"},
        {"&amp;lt;", "&lt;"},  // decoded once only
        {"AT&T; a & b; &unknown; &EURO; &", "AT&T; a & b; &unknown; &EURO; &"},
        {"&#0; &#xD800; &#x110000; &#99999999999; &#; &#x; &#12a; &#65",
         "&#0; &#xD800; &#x110000; &#99999999999; &#; &#x; &#12a; &#65"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(XmlDocument::DecodeReferences(c.raw), c.decoded);
    }
}

// Replacing keeps the attribute at its place but rewrites it in double quotes. New attributes go
// after the last one, before /> or before " />" with its space kept, and only on the current
// element.
TEST(XmlDocumentAttributes, SetAttributeReplacesInPlaceOrAppends) {
    XmlDocument doc;
    ASSERT_TRUE(doc.SetText("<r a='1' b=\"2\"><e/><f x=\"y\" /></r>"));
    ASSERT_TRUE(doc.FindNext("r"));
    EXPECT_EQ(doc.GetAttribute("missing"), "");
    EXPECT_TRUE(doc.SetAttribute("a", "10"));
    EXPECT_TRUE(doc.SetAttribute("c", "3"));
    ASSERT_TRUE(doc.EnterElement() && doc.FindNext("e"));
    EXPECT_TRUE(doc.SetAttribute("k", "v"));
    ASSERT_TRUE(doc.FindNext("f"));
    EXPECT_TRUE(doc.SetAttribute("z", ""));
    // Names starting with a digit, containing a space, or empty are refused and leave the text as
    // it was.
    EXPECT_FALSE(doc.SetAttribute("1bad", "v"));
    EXPECT_FALSE(doc.SetAttribute("a b", "v"));
    EXPECT_FALSE(doc.SetAttribute("", "v"));
    EXPECT_EQ(doc.Text(), "<r a=\"10\" b=\"2\" c=\"3\"><e k=\"v\"/><f x=\"y\" z=\"\" /></r>");

    XmlDocument empty;
    // With no text there is no current element to set an attribute on.
    EXPECT_FALSE(empty.SetAttribute("a", "1"));
}

// A value with every character that needs escaping comes back unchanged, and the text
// holds it in double quotes.
TEST(XmlDocumentAttributes, ValueRoundTripsThroughEscaping) {
    // Both quotes, both angle brackets, a bare &, an &amp; already written as text, and a raw CR
    // LF.
    const std::string value = "He said \"a & b\" <'x'> &amp; \r\n";
    XmlDocument doc;
    ASSERT_TRUE(doc.SetText("<r v='old'/>"));
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.SetAttribute("v", value));
    EXPECT_EQ(doc.GetAttribute("v"), value);
    // The & of the literal &amp; is escaped again, both quote kinds and both angle brackets become
    // references, and CR LF stay as raw characters.
    EXPECT_EQ(doc.Text(), "<r v=\"He said &quot;a &amp; b&quot; &lt;&apos;x&apos;&gt; &amp;amp; \r\n\"/>");

    XmlDocument reread;
    // A fresh document reading the written text gives the value back too, so the raw CR LF are not
    // folded into spaces on reading.
    ASSERT_TRUE(reread.SetText(doc.Text()));
    ASSERT_TRUE(reread.FindNext("r"));
    EXPECT_EQ(reread.GetAttribute("v"), value);
}

// --- Building documents ------------------------------------------------------------------

TEST(XmlDocumentBuild, NewDocumentHasOneElementPerLine) {
    XmlDocument doc;
    // The declaration alone is refused for having no root, but the text is kept: it heads the
    // output built below.
    EXPECT_FALSE(doc.SetText(XmlDocument::kUtf8Declaration));  // no root yet
    // At the top level of an empty document, the first appended element becomes the root and the
    // current element.
    ASSERT_TRUE(doc.AppendElement("root"));
    EXPECT_TRUE(doc.IsWellFormed());
    EXPECT_FALSE(doc.AppendElement("second"));  // beside the root
    ASSERT_TRUE(doc.EnterElement());
    // Inside root each appended element becomes current, so n goes on a and b lands after a.
    ASSERT_TRUE(doc.AppendElement("a"));
    ASSERT_TRUE(doc.SetAttribute("n", "1"));
    ASSERT_TRUE(doc.AppendElement("b"));
    EXPECT_FALSE(doc.AppendElement("bad name"));
    // Each element gets its own CRLF line, and root ends up with separate start and end tags
    // around its children.
    EXPECT_EQ(doc.Text(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<root>\r\n"
              "<a n=\"1\"/>\r\n"
              "<b/>\r\n"
              "</root>\r\n");
    EXPECT_EQ(doc.CurrentName(), "b");
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.CurrentName(), "root");
}

TEST(XmlDocumentBuild, AppendsAfterCurrentOrAsLastChild) {
    XmlDocument doc;
    // The text uses bare LF breaks, while each appended element is followed by CRLF.
    ASSERT_TRUE(doc.SetText("<r>\n<a/>\n<c/></r>"));
    ASSERT_TRUE(doc.FindNext("r") && doc.EnterElement() && doc.FindNext("a"));
    ASSERT_TRUE(doc.AppendElement("b"));  // after <a/> and its line break
    // Leaving and entering again resumes at b, showing that the appended element became the
    // current one.
    ASSERT_TRUE(doc.LeaveElement() && doc.EnterElement());
    EXPECT_EQ(doc.CurrentName(), "b");
    doc.ResetPosition();
    ASSERT_TRUE(doc.FindNext("r") && doc.EnterElement());
    ASSERT_TRUE(doc.AppendElement("z"));  // nothing current: the last child
    // z goes right before the closing tag, directly after <c/> since that had no line break, and
    // gets a CRLF of its own.
    EXPECT_EQ(doc.Text(), "<r>\n<a/>\n<b/>\r\n<c/><z/>\r\n</r>");
}

// After an edit before them, the cursor's elements are found at their new places.
TEST(XmlDocumentBuild, CursorFollowsItsElementsThroughEdits) {
    XmlDocument doc;
    ASSERT_TRUE(doc.SetText(kCursorFixture));
    ASSERT_TRUE(doc.FindNext("root") && doc.EnterElement() && doc.FindNext("b"));
    ASSERT_TRUE(doc.LeaveElement());  // child := b
    // Lengthening root's start tag moves every later element in the text.
    ASSERT_TRUE(doc.SetAttribute("long", "a value that moves everything after it"));
    ASSERT_TRUE(doc.EnterElement());
    // The remembered child b is still found after the edit.
    EXPECT_EQ(doc.GetAttribute("id"), "2");
    ASSERT_TRUE(doc.FindNext("a"));
    ASSERT_TRUE(doc.EnterElement() && doc.FindNext("c"));
    // Appending d after c shifts the ends of a and root, and leaving still lands on a.
    ASSERT_TRUE(doc.AppendElement("d"));
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetAttribute("id"), "3");
    // The edited text still passes the well-formedness check.
    EXPECT_TRUE(XmlDocument().SetText(doc.Text()));
}

// --- Writing files -----------------------------------------------------------------------

TEST(XmlDocumentSave, WritesTheDeclaredEncodingWithoutMark) {
    // é exists in windows-1252 and the CJK character does not, so the body tests what each target
    // encoding can hold.
    const std::string body = u8"<r t=\"caf\u00e9 \u4f60\"/>\r\n";
    const std::u16string body16 = u"<r t=\"caf\u00e9 \u4f60\"/>\r\n";
    const auto declaration = [](const std::string& encoding) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\r\n";
    };
    // Encodes declaration and body together as UTF-16 without a mark, in the given byte order.
    const auto wide = [&](const std::string& encoding, bool bigEndian) {
        const std::string ascii = declaration(encoding);
        return Utf16Bytes(std::u16string(ascii.begin(), ascii.end()) + body16, bigEndian);
    };
    struct Case {
        std::string encoding;
        std::string bytes;
        bool lossless;
    };
    // Declared UTF-16 is written little-endian and UTF-16BE big-endian, neither with a mark.
    // windows-1252 writes é as one byte and the character it cannot hold as ?, so that output is
    // not compared after reading back.
    const std::vector<Case> cases = {
        {"UTF-8", declaration("UTF-8") + body, true},
        {"UTF-16", wide("UTF-16", false), true},
        {"UTF-16BE", wide("UTF-16BE", true), true},
        {"windows-1252", declaration("windows-1252") + "<r t=\"caf\xE9 ?\"/>\r\n", false},
    };
    ScopedTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        XmlDocument doc;
        ASSERT_TRUE(doc.SetText(declaration(c.encoding) + body));
        // Pre-filling with longer content checks that SaveFile replaces the whole file instead of
        // overwriting only its start.
        WriteFileBytes(dir / "out.xml", "previous, longer content that must disappear entirely");
        ASSERT_TRUE(doc.SaveFile(dir / "out.xml"));
        EXPECT_EQ(ReadFileBytes(dir / "out.xml"), c.bytes);

        XmlDocument reread;
        // The unmarked UTF-16 files must still load and give the same text.
        ASSERT_TRUE(reread.LoadFile(dir / "out.xml"));
        if (c.lossless) {
            EXPECT_EQ(reread.Text(), doc.Text());
        }
    }
}

TEST(XmlDocumentSave, WithoutDeclarationWritesUtf8AndFailsWhereItCannotWrite) {
    ScopedTempDir dir;
    XmlDocument doc;
    ASSERT_TRUE(doc.SetText(u8"<r t=\"\u00e9\"/>"));
    ASSERT_TRUE(doc.SaveFile(dir / "out.xml"));
    // Without a declaration the text is written as UTF-8, unchanged.
    EXPECT_EQ(ReadFileBytes(dir / "out.xml"), u8"<r t=\"\u00e9\"/>");
    // SaveFile does not create a missing folder; it reports failure.
    EXPECT_FALSE(doc.SaveFile(dir / "no-such-folder/out.xml"));
}

}  // namespace
}  // namespace whisker
