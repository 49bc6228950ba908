/*
 * Reads the product catalogue through XmlDocument's forward-only cursor. LoadCatalogue loads the
 * file and steps into its config root; each reader then finds its element with FindNext, steps in
 * with EnterElement and back out with LeaveElement, so the next search resumes after it.
 * ReadCatalogueIdentity takes only the languages and the caption, while ReadCatalogue takes the
 * products with their modes and the software block. ParseDecimal and ParseHex are the number
 * parsers that the description readers also use.
 */
#include "descriptions/ProductCatalogue.h"

#include <cctype>
#include <climits>
#include <utility>

#include "descriptions/XmlDocument.h"

namespace whisker {

namespace {

// Leading-integer parse in the given base: optional blanks, an optional sign, then as
// many digits as there are. Saturates instead of overflowing on absurd input.
int ParseLeadingInteger(const std::string& text, int base) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // "0x" is skipped only in base 16, so " -0x1A" reads -26. A bare "0x" is skipped too and gives
    // 0.
    if (base == 16 && i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        // In base 10 a letter is not a digit and ends the number: "42px" gives 42 and "abc" gives
        // 0.
        const int digit = std::isdigit(static_cast<unsigned char>(text[i]))
                              ? text[i] - '0'
                              : (base == 16 && std::isxdigit(static_cast<unsigned char>(text[i]))
                                     ? std::tolower(static_cast<unsigned char>(text[i])) - 'a' + 10
                                     : -1);
        if (digit < 0) {
            break;
        }
        value = value * base + digit;
        // Capping at each step keeps value * base + digit within long long. A too-long negative
        // number ends at -INT_MAX.
        if (value > INT_MAX) {
            value = INT_MAX;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

bool LoadCatalogue(const std::string& moduleFolder, XmlDocument& document) {
    if (!document.LoadFile(CataloguePath(moduleFolder))) {
        return false;
    }
    // Only a config root counts. On success the cursor is inside it, before its first child.
    return document.FindNext("config") && document.EnterElement();
}

void ReadLanguages(XmlDocument& document, std::set<int>& languages) {
    document.EnterElement();
    while (document.FindNext("lan")) {
        // The set drops repeated language values and keeps them ascending.
        languages.insert(ParseDecimal(document.GetAttribute("value")));
    }
    document.LeaveElement();
}

ProductEntry ReadProduct(const XmlDocument& document) {
    ProductEntry product;
    product.name = document.GetAttribute("name");
    product.device_type = ParseDecimal(document.GetAttribute("device_type"));
    product.device_attr = document.GetAttribute("device_attr");
    product.image = document.GetAttribute("image");
    return product;
}

ModeEntry ReadMode(const XmlDocument& document, const ProductEntry& product) {
    ModeEntry mode;
    mode.product = product;
    mode.mode = ParseDecimal(document.GetAttribute("value"));
    mode.vid = ParseHex(document.GetAttribute("vid"));
    mode.pid = ParseHex(document.GetAttribute("pid"));
    mode.dev_id = document.GetAttribute("dev_id");
    return mode;
}

void ReadProducts(XmlDocument& document, CatalogueContents& contents) {
    document.EnterElement();
    while (document.FindNext("mouse")) {
        const ProductEntry product = ReadProduct(document);
        contents.products.push_back(product);
        document.EnterElement();
        while (document.FindNext("mode")) {
            // Each mode holds its own copy of the product, so the modes list can be used without
            // the products list.
            contents.modes.push_back(ReadMode(document, product));
        }
        // Leaving returns the cursor to this mouse element, so the next FindNext looks at its
        // following siblings.
        document.LeaveElement();
    }
    document.LeaveElement();
}

// The four addresses are searched in this order, each search continuing after the last
// element found: an address listed out of order is not seen.
SoftwareInfo ReadSoftware(XmlDocument& document) {
    SoftwareInfo software;
    software.version = document.GetAttribute("version");
    document.EnterElement();
    // Pointers into software let one loop fill whichever addresses are present; the missing ones
    // stay empty.
    const std::pair<const char*, std::string*> addresses[] = {
        {"website", &software.website_url},
        {"feedback", &software.feedback_url},
        {"qa", &software.qa_url},
        {"upgrade", &software.upgrade_url},
    };
    for (const auto& [element, url] : addresses) {
        if (document.FindNext(element)) {
            *url = document.GetAttribute("url");
        }
    }
    document.LeaveElement();
    return software;
}

}  // namespace

int ParseDecimal(const std::string& text) {
    return ParseLeadingInteger(text, 10);
}
int ParseHex(const std::string& text) {
    return ParseLeadingInteger(text, 16);
}

std::string CataloguePath(const std::string& moduleFolder) {
    return moduleFolder + "config.xml";
}

CatalogueIdentity ReadCatalogueIdentity(const std::string& moduleFolder) {
    CatalogueIdentity identity;
    XmlDocument document;
    if (!LoadCatalogue(moduleFolder, document)) {
        return identity;
    }
    // Without language.info the cursor stays before the first child, and software is then searched
    // from the start.
    if (document.FindNext("language.info")) {
        ReadLanguages(document, identity.languages);
    }
    // An empty caption would name the data folder " Files" and the registry key
    // "SOFTWARE\": keep the default name instead.
    if (document.FindNext("software")) {
        std::string caption = document.GetAttribute("caption");
        if (!caption.empty()) {
            identity.applicationName = std::move(caption);
        }
    }
    return identity;
}

CatalogueContents ReadCatalogue(const std::string& moduleFolder) {
    CatalogueContents contents;
    XmlDocument document;
    if (!LoadCatalogue(moduleFolder, document)) {
        return contents;
    }
    // When device is found, the software search continues after it, so a software element written
    // before device is not seen. Without device, software is searched from the first child.
    if (document.FindNext("device")) {
        ReadProducts(document, contents);
    }
    if (document.FindNext("software")) {
        contents.software = ReadSoftware(document);
    }
    return contents;
}

}  // namespace whisker
