// Feeds arbitrary bytes to XmlDocument twice: as text (SetText) and as the content of a
// file (the decoding LoadFile does). Every document that is accepted is walked through
// the cursor and compared with pugixml's reading of the same text, then edited at random;
// after each edit the text must still be accepted by a fresh document.

#include "descriptions/XmlDocument.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>
#include <vector>

using whisker::XmlDocument;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool IsValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        std::uint32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (next & 0x3F);
        }
        const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < minimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// A small deterministic generator, seeded from the input so that a crash reproduces.
class Random {
public:
    explicit Random(const std::string& seed) {
        for (char c : seed) {
            state_ = (state_ ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
    }
    std::size_t Below(std::size_t bound) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return bound == 0 ? 0 : static_cast<std::size_t>(state_ % bound);
    }

private:
    std::uint64_t state_ = 14695981039346656037ULL;
};

void RequireAcceptedAfresh(const XmlDocument& doc) {
    XmlDocument fresh;
    Require(fresh.SetText(doc.Text()));
}

// Walks every element with FindNext/EnterElement/LeaveElement in document order and checks
// names and attribute values against pugixml. Collects the element names on the way.
void WalkAlongsideParser(XmlDocument& doc, std::vector<std::string>& names) {
    pugi::xml_document parsed;
    // The options XmlDocument checks its index with, and no decoding of values.
    const unsigned options = pugi::parse_minimal | pugi::parse_declaration | pugi::parse_doctype |
                             pugi::parse_comments | pugi::parse_cdata | pugi::parse_pi;
    parsed.load_buffer(doc.Text().data(), doc.Text().size(), options, pugi::encoding_utf8);
    doc.ResetPosition();
    pugi::xml_node node = parsed.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
    while (node) {
        Require(doc.FindNext(node.name()));
        Require(doc.CurrentName() == node.name());
        if (names.size() < 64) {
            names.emplace_back(node.name());
        }
        for (pugi::xml_attribute attribute : node.attributes()) {
            if (node.attribute(attribute.name()) == attribute) {  // the first of that name
                Require(doc.GetAttribute(attribute.name()) ==
                        XmlDocument::DecodeReferences(attribute.value()));
            }
        }
        pugi::xml_node next =
            node.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
        if (next) {
            Require(doc.EnterElement());
            node = next;
            continue;
        }
        for (;;) {
            next = node.next_sibling();
            while (next && next.type() != pugi::node_element) {
                next = next.next_sibling();
            }
            if (next || node.parent() == parsed) {
                break;
            }
            Require(doc.LeaveElement());
            node = node.parent();
            Require(doc.CurrentName() == node.name());
        }
        node = next;
    }
}

std::string WithoutZeros(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

void EditAtRandom(XmlDocument& doc, const std::vector<std::string>& names, const std::string& bytes,
                  Random& random) {
    const std::vector<std::string> extra = {"n", "value", "a:b", "x-y.z"};
    const auto pickName = [&]() -> const std::string& {
        const std::size_t pick = random.Below(names.size() + extra.size());
        return pick < names.size() ? names[pick] : extra[pick - names.size()];
    };
    doc.ResetPosition();
    for (int step = 0; step < 24; ++step) {
        switch (random.Below(6)) {
            case 0:
                doc.FindNext(pickName());
                break;
            case 1:
                doc.EnterElement();
                break;
            case 2:
                doc.LeaveElement();
                break;
            case 3: {
                const std::size_t from = random.Below(bytes.size() + 1);
                const std::string value = bytes.substr(from, random.Below(16));
                const std::string& name = pickName();
                const bool hadCurrent = !doc.CurrentName().empty();
                Require(doc.SetAttribute(name, value) == hadCurrent);
                if (hadCurrent) {
                    Require(doc.GetAttribute(name) == WithoutZeros(value));
                    RequireAcceptedAfresh(doc);
                }
                break;
            }
            case 4: {
                const std::string& name = pickName();
                if (doc.AppendElement(name)) {
                    Require(doc.CurrentName() == name);
                    Require(doc.IsWellFormed());
                    RequireAcceptedAfresh(doc);
                }
                break;
            }
            default:
                doc.GetAttribute(pickName());
                break;
        }
    }
}

void Exercise(const std::string& text, const std::string& bytes) {
    XmlDocument doc;
    if (!doc.SetText(text)) {
        // Refused text leaves nothing to walk, and nothing to edit but a missing root.
        Require(!doc.FindNext("a") && !doc.EnterElement() && doc.GetAttribute("a").empty());
        return;
    }
    std::vector<std::string> names;
    WalkAlongsideParser(doc, names);
    Random random(bytes);
    EditAtRandom(doc, names, bytes, random);
}

// Saving then loading gives the text back for the encodings that hold every character.
void CheckRoundTrip(const std::string& text) {
    const bool lossless = text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0) == 0 ||
                          text.rfind("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", 0) == 0;
    if (lossless) {
        Require(XmlDocument::DecodeFileBytes(XmlDocument::EncodeFileBytes(text), nullptr) == text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Exercise(bytes, bytes);

    XmlDocument::ByteOrderMark bom = XmlDocument::ByteOrderMark::None;
    const std::string decoded = XmlDocument::DecodeFileBytes(bytes, &bom);
    Require(decoded.find('\0') == std::string::npos);
    Require(IsValidUtf8(decoded));
    Exercise(decoded, bytes);
    CheckRoundTrip(decoded);

    // A document built from nothing stays well formed however it is grown.
    XmlDocument built;
    built.SetText(XmlDocument::kUtf8Declaration);
    Require(built.AppendElement("root") && !built.AppendElement("second"));
    Random random(bytes);
    EditAtRandom(built, {"root", "item"}, bytes, random);
    return 0;
}
