/*
 * Checks that SaveState and LoadState carry a product's settings, macros, battery, plug and fault
 * state into a second SimulatedTransport. Also checks that unparsable, wrongly shaped or ill-typed
 * text leaves the state unchanged. The round trip writes through an opened device handle, so the
 * settings travel the same frame path that real writes use.
 */
#include <gtest/gtest.h>

#include "SimFrames.h"
#include "sim/SimulatedTransport.h"

namespace whisker::sim {
namespace {

std::vector<SimProductConfig> OneProduct() {
    SimProductConfig config;
    config.name = "Test Mouse";
    config.identity.device_id = "TST1";
    config.vid = 0x1209;
    config.cable_pid = 0x0007;
    config.receiver_pid = 0x0008;
    return {config};
}

TEST(StateFileTest, RoundTripKeepsSettingsMacrosAndPlugState) {
    SimulatedTransport first(OneProduct());
    // Write through the transport, as the program would.
    std::string config;
    for (const auto& d : first.Enumerate()) {
        // The entry with the cable pid 0x0007 and usage page 0xFF01 is the one the frames below
        // are written to.
        if (d.pid == 0x0007 && d.usage_page == 0xFF01) {
            config = d.path;
        }
    }
    auto handle = first.Open(config);
    ASSERT_TRUE(handle);
    const auto rate = test::Request(0x02, 1, 1, {8}, 65);
    // Write returns the bytes it took: 65 for the rate request and 33 for the macro.
    ASSERT_EQ(handle->Write(rate.data(), rate.size()), 65);
    const auto macro = test::Request(0x08, 1, 5, {2, 9, 8, 7, 6});
    ASSERT_EQ(handle->Write(macro.data(), macro.size()), 33);
    first.SetBattery("Test Mouse", 2, 40);
    first.Unplug("Test Mouse", Connection::kReceiver);
    first.SetFaults("Test Mouse", Connection::kCable, FaultPlan{false, 2, 0, 0, 0});

    SimulatedTransport second(OneProduct());
    ASSERT_TRUE(second.LoadState(first.SaveState()));
    EXPECT_EQ(second.Settings("Test Mouse")->report_rate, 8);
    EXPECT_EQ(second.Settings("Test Mouse")->macros.at(2), (std::vector<uint8_t>{9, 8, 7, 6}));
    // Saving the loaded state must reproduce the first save exactly, so nothing set above is lost
    // or reordered.
    EXPECT_EQ(second.SaveState(), first.SaveState());
    for (const auto& d : second.Enumerate()) {
        EXPECT_NE(d.pid, 0x0008) << "the receiver stays unplugged";
    }
}

TEST(StateFileTest, MalformedOrHostileTextChangesNothing) {
    SimulatedTransport sim(OneProduct());
    const std::string before = sim.SaveState();
    EXPECT_FALSE(sim.LoadState("{not json"));
    // Valid JSON that is not an object is refused as a whole, just like text that does not parse.
    EXPECT_FALSE(sim.LoadState("[1,2,3]"));
    EXPECT_EQ(sim.SaveState(), before);
    // Wrong types, out-of-range numbers and unknown products are ignored value by value.
    EXPECT_TRUE(sim.LoadState(R"({"products":[
        {"name":"Test Mouse","settings":{"report_rate":"fast","dpi_stage":999,"dpi_codes":[1,2],
         "macros":{"x":[1],"40":[1],"3":"no"}},"identity":{"device_id":7},"battery":[]},
        {"name":"Other","settings":{"report_rate":2}}, 17]})"));
    // Every value above has a wrong type, is out of range or names an unknown product, so
    // LoadState succeeds yet the saved state stays as it was.
    EXPECT_EQ(sim.SaveState(), before);
}

}  // namespace
}  // namespace whisker::sim
