/*
 * Checks, reads and starts the XML exchange files, and turns a file's path into a name.
 * OpenExchangeFile reads at most kMaxExchangeFileBytes through the platform layer, then parses the
 * text, finds the root and enters it. ExchangeFileRefusal runs the same size and file-type check
 * but returns it as text. Writers call StartExchangeFile first, then add each element with
 * AppendWithAttributes.
 */
#include "exchange/ExchangeFile.h"

#include "descriptions/ProductCatalogue.h"
#include "platform/Folders.h"

namespace whisker::exchange {

std::string ExchangeFileRefusal(const std::string& path, const std::string& shown) {
    const platform::FileRefusal refusal = platform::CheckFileToRead(path, kMaxExchangeFileBytes);
    return refusal == platform::FileRefusal::kNone
               ? std::string()
               : platform::DescribeRefusal(refusal, shown, kMaxExchangeFileBytes);
}

bool OpenExchangeFile(XmlDocument& doc, const std::string& path, const char* rootName) {
    const platform::BoundedFile file = platform::ReadBoundedFile(path, kMaxExchangeFileBytes);
    // The steps short-circuit: a refused file is never parsed, and the root is not searched for in
    // text that failed to parse.
    return file.refusal == platform::FileRefusal::kNone &&
           doc.SetText(XmlDocument::DecodeFileBytes(file.bytes, nullptr)) && doc.FindNext(rootName) &&
           doc.EnterElement();
}

bool StartExchangeFile(XmlDocument& doc) {
    doc.SetText(XmlDocument::kUtf8Declaration);  // no root yet, so not "well formed"
    // Success is judged by reading the text back.
    return doc.Text() == XmlDocument::kUtf8Declaration;
}

bool AppendWithAttributes(XmlDocument& doc, const char* name,
                          std::initializer_list<std::pair<const char*, std::string>> attributes) {
    bool ok = doc.AppendElement(name);
    for (const auto& [attribute, value] : attributes) {
        // After the first failure, ok stays false and no later attribute is set.
        ok = ok && doc.SetAttribute(attribute, value);
    }
    return ok;
}

int IntAttribute(const XmlDocument& doc, const char* name) {
    return ParseDecimal(doc.GetAttribute(name));
}

std::string NameFromFileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Drops up to four whole characters: "profiles/Fast.xml" gives "Fast", and a name of four
    // characters or fewer ends empty.
    for (int dropped = 0; dropped < 4 && !name.empty(); ++dropped) {
        std::size_t end = name.size() - 1;
        // Step back over UTF-8 continuation bytes to the start of the last character.
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
            --end;
        }
        // Erasing from the lead byte removes a two-byte "é" in a single step.
        name.erase(end);
    }
    return name;
}

}  // namespace whisker::exchange
