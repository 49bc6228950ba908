#include <gtest/gtest.h>

#include <map>

#include "FakeHidDevice.h"
#include "device_link/DeviceManager.h"

namespace whisker::link {
namespace {

// A listing with descriptors; every open gives a device that answers the information
// request with the id "WKM1".
class ListedTransport : public HidTransport {
public:
    std::vector<HidDeviceInfo> listing;
    std::map<std::string, std::vector<uint8_t>> descriptors;
    std::vector<std::string> refused;  // paths that cannot be opened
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

}  // namespace
}  // namespace whisker::link
