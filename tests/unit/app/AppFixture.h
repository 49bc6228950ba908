#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace whisker::test {

// A private installation folder and private XDG folders for one test, with the
// process-wide identity and language state reset around it.
class AppFixture : public ::testing::Test {
protected:
    AppFixture();
    ~AppFixture() override;

    std::string ModuleFolder() const { return module_.Path() + "/"; }
    // A catalogue listing the given languages, caption "Whisker Test".
    void WriteCatalogue(const std::string& languageValues);
    void WritePack(int lcid, const std::string& body);

    ScopedXdgHome home_;
    ScopedTempDir module_;
};

}  // namespace whisker::test
