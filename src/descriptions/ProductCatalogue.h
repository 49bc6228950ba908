#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

// The product catalogue (config.xml in the module folder): which interface languages are
// installed, which mouse products exist, under which USB identities each shows itself,
// and the software's own name, version and web addresses. Whisker never writes it.
namespace whisker {

// Connection modes of a product.
enum ConnectionMode : int { kModeUsbCable = 0, kModeReceiver = 1 };

struct ProductEntry {
    std::string name;         // shown in the device list and the window
    int device_type = 0;      // the product's identity number
    std::string device_attr;  // stem of its mouse description and settings database
    std::string image;        // picture file name inside the skin's device/ folder
};

struct ModeEntry {
    ProductEntry product;
    int mode = 0;  // ConnectionMode
    int vid = 0;
    int pid = 0;
    std::string dev_id;  // tells apart products sharing one vid/pid pair
};

struct SoftwareInfo {
    std::string version;
    std::string website_url;
    std::string feedback_url;
    std::string qa_url;
    std::string upgrade_url;
};

// What the start-up needs before anything else: the installed languages and the
// software caption, which becomes the application name.
struct CatalogueIdentity {
    std::set<int> languages;                     // ascending LCIDs
    std::optional<std::string> applicationName;  // unset when the catalogue gives none
};

struct CatalogueContents {
    std::vector<ProductEntry> products;  // file order
    std::vector<ModeEntry> modes;        // file order, every mode of every product
    std::optional<SoftwareInfo> software;
};

// Path of the catalogue inside a module folder (which ends in '/').
std::string CataloguePath(const std::string& moduleFolder);

// Identity reading. A missing or unreadable catalogue, or one whose root is not
// `config`, gives no languages and no name. Elements are searched in document order, so a
// `software` element placed before `language.info` is not seen here.
CatalogueIdentity ReadCatalogueIdentity(const std::string& moduleFolder);

// Full reading of the products, their modes and the software information. A missing or
// unreadable catalogue gives empty lists and no software information.
CatalogueContents ReadCatalogue(const std::string& moduleFolder);

// Numbers as the catalogue writes them: decimal with a leading-integer parse, and USB ids
// as hexadecimal with or without "0x". Malformed text reads as 0 (or its leading digits).
int ParseDecimal(const std::string& text);
int ParseHex(const std::string& text);

}  // namespace whisker
