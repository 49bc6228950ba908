#pragma once

#include <string>
#include <vector>

#include "ProductFixture.h"
#include "descriptions/MouseDescription.h"

namespace whisker::test {

// Product 1001 selected, its four profiles created, and a folder for exchange files.
class ExchangeFixture : public ProductFixture {
protected:
    void SetUp() override;

    // The product's description (six buttons, 0 to 5, and a lighting page), or the same
    // mouse without a lighting page.
    MouseDescription Mouse(bool lightingPageShown = true) const {
        MouseDescription mouse = mouse_;
        mouse.lightingPageShown = lightingPageShown;
        return mouse;
    }

    std::string FilePath(const std::string& name) const { return files_ / name; }
    // Every row of every table the stores use, to show that a failed import changed nothing.
    std::vector<std::string> Snapshot();
    // Checks the layout every exchange file shares: declaration, no byte-order mark, CR LF
    // line ends, one element per line.
    void ExpectExchangeLayout(const std::string& path);

    ScopedTempDir files_;
    MouseDescription mouse_;
};

bool HaveXmllint();
// `xmllint --noout` (package libxml2-utils) finds the file well formed.
bool XmllintAccepts(const std::string& path);

// The text as UTF-16 LE with a byte-order mark.
std::string ToUtf16LeWithMark(const std::string& utf8);

}  // namespace whisker::test
