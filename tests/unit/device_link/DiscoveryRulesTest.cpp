#include <gtest/gtest.h>

#include <map>

#include "FakeHidDevice.h"
#include "device_link/AccessDiagnosis.h"
#include "device_link/DeviceManager.h"
#include "support/TestSupport.h"

namespace whisker::link {
namespace {

// A listing with descriptors; every open gives a device that answers the information
// request with the id "WKM1".
class ListedTransport : public HidTransport {
public:
    std::vector<HidDeviceInfo> listing;
    std::map<std::string, std::vector<uint8_t>> descriptors;
    std::vector<std::string> refused;  // paths that cannot be opened
    std::vector<std::string> denied;   // of those, the ones this user may not open
    std::vector<std::string> opened;

    std::vector<HidDeviceInfo> Enumerate() override { return listing; }
    std::unique_ptr<HidDevice> Open(const std::string& path) override {
        opened.push_back(path);
        if (std::find(refused.begin(), refused.end(), path) != refused.end()) {
            return nullptr;
        }
        auto device = std::make_unique<test::ScriptedDevice>();
        device->script.push_back(test::Reply(0x10, 0, {'W', 'K', 'M', '1'}));
        return device;
    }
    std::vector<uint8_t> ReportDescriptor(const std::string& path) override {
        auto it = descriptors.find(path);
        return it == descriptors.end() ? std::vector<uint8_t>{} : it->second;
    }
    bool AccessDenied(const std::string& path) const override {
        return std::find(denied.begin(), denied.end(), path) != denied.end();
    }
};

HidDeviceInfo Listed(const std::string& path, uint16_t page, uint16_t usage) {
    return HidDeviceInfo{path, 0x1209, 0x0007, 0x0100, page, usage, 2};
}

TEST(DiscoveryRulesTest, OpensEachConfigurationInterfaceOnce) {
    auto transport = std::make_shared<ListedTransport>();
    // hidraw0: a pointer whose nested collection older hidapi versions list as well.
    transport->descriptors["/dev/hidraw0"] = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x06, 0x01,
                                              0xFF, 0x09, 0x10, 0xA1, 0x00, 0xC0, 0xC0};
    transport->listing = {
        Listed("/dev/hidraw0", 0x0001, 0x0002),
        Listed("/dev/hidraw0", 0xFF01, 0x0010),  // nested: not a top-level collection
        Listed("/dev/hidraw1", 0xFF01, 0x0010),
        Listed("/dev/hidraw1", 0x0001, 0x0000),  // second listing of the same interface
        Listed("/dev/hidraw2", 0xFF01, 0x0010),  // held by another program
        Listed("/dev/hidraw3", 0xFF01, 0x0010),
    };
    transport->refused = {"/dev/hidraw2"};
    DeviceManager manager(transport);
    manager.AddKnownDevice(0x1209, 0x0007, "", 1001, 0, "WKM1");
    manager.RefreshDeviceList();
    EXPECT_EQ(transport->opened, (std::vector<std::string>{"/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw3"}));
    const auto entries = manager.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, "/dev/hidraw1");
    EXPECT_EQ(entries[1].index, 1) << "indices count opened interfaces only";
    EXPECT_EQ(entries[1].device_type, 1001);
}

// A mouse whose node this user may not open is told apart from one that is busy, once per
// node, with what to do about the udev rule: install it, or apply the one installed.
TEST(DiscoveryRulesTest, AnInterfaceTheUserMayNotOpenIsToldWithTheRulesState) {
    auto transport = std::make_shared<ListedTransport>();
    transport->listing = {
        Listed("/dev/hidraw4", 0xFF01, 0x0010),
        Listed("/dev/hidraw4", 0xFF01, 0x0010),  // listed twice, told once
        Listed("/dev/hidraw5", 0xFF01, 0x0010),  // busy: not a matter of access
    };
    transport->refused = {"/dev/hidraw4", "/dev/hidraw5"};
    transport->denied = {"/dev/hidraw4"};
    DeviceManager manager(transport);
    manager.AddKnownDevice(0x1209, 0x0007, "", 1001, 0, "WKM1");
    manager.RefreshDeviceList();
    EXPECT_TRUE(manager.Entries().empty());
    const std::vector<DeniedInterface> denied = manager.DeniedInterfaces();
    ASSERT_EQ(denied.size(), 1u);
    EXPECT_EQ(denied[0].path, "/dev/hidraw4");

    whisker::test::ScopedTempDir rules;
    const std::string withoutRule = DeniedAccessText(denied, {rules.Path()});
    whisker::test::WriteFileBytes(rules.Path() + "/" + kUdevRuleName, "# rule\n");
    const std::string withRule = DeniedAccessText(denied, {rules.Path()});
    for (const std::string& text : {withoutRule, withRule}) {
        EXPECT_NE(text.find("/dev/hidraw4 (cable 1209:0007)"), std::string::npos) << text;
        EXPECT_EQ(text.find("hidraw5"), std::string::npos) << text;
        EXPECT_NE(text.find("udevadm control --reload"), std::string::npos) << text;
    }
    EXPECT_NE(withoutRule.find("70-whisker.rules) is not installed"), std::string::npos) << withoutRule;
    EXPECT_NE(withRule.find(rules.Path() + "/70-whisker.rules is installed but has not been applied"),
              std::string::npos)
        << withRule;

    transport->denied.clear();
    manager.RefreshDeviceList();
    EXPECT_TRUE(manager.DeniedInterfaces().empty()) << "each scan tells what it found";
    EXPECT_EQ(DeniedAccessText(manager.DeniedInterfaces()), "");
}

}  // namespace
}  // namespace whisker::link
