#pragma once

#include <gtest/gtest.h>

#include <string>

#include "storage/ProfileContext.h"
#include "storage/SettingsDatabase.h"
#include "support/TestSupport.h"

namespace whisker::test {

// A private installation (catalogue, mouse descriptions, English and German texts), private
// XDG folders and a store object of the test's own. Products: 1001 "whisker_m1" and
// 1002 "whisker_m2" from the shipped files, 2001 "tiny" with a description the test
// writes, 2002 "ghost" without a description.
class ProductFixture : public ::testing::Test {
protected:
    ProductFixture();
    ~ProductFixture() override;

    std::string ModuleFolder() const { return module_.Path() + "/"; }
    void SelectType(int deviceType);
    void WriteDescription(const std::string& deviceAttr, const std::string& xml);
    std::string Config(ProfileId profile, const std::string& key);

    ScopedXdgHome home_;
    ScopedTempDir module_;
    SettingsDatabase store_;
    ProfileContext context_{store_};
};

}  // namespace whisker::test
