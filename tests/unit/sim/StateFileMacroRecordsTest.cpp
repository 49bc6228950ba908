/*
 * Loads a state file into a SimulatedTransport with one cable-connected product and checks which
 * macro entries survive. In these cases a key's byte list is kept whole or dropped whole. It is
 * kept only when every element is an integer that fits in a byte and the count is a multiple of
 * four.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/SimulatedTransport.h"

namespace whisker::sim {
namespace {

std::vector<SimProductConfig> MouseWithCable() {
    SimProductConfig config;
    config.name = "Test Mouse";
    config.identity.device_id = "TST1";
    config.vid = 0x1209;
    config.cable_pid = 0x0007;
    return {config};
}

// LoadState must still return true here: a bad entry drops only its own key, not the whole file.
std::map<int, std::vector<uint8_t>> MacrosAfterLoading(const std::string& json) {
    SimulatedTransport sim(MouseWithCable());
    EXPECT_TRUE(sim.LoadState(json));
    return sim.Settings("Test Mouse")->macros;
}

// A state file can only give a key what the mouse itself would accept over the cable:
// whole 4-byte event records.
TEST(StateFileMacroRecordsTest, PartialRecordsAndBadBytesLeaveTheKeyOut) {
    const auto macros = MacrosAfterLoading(R"({"products":[{"name":"Test Mouse","settings":{"macros":{
        "1":[1],
        "2":[1,2,3,4,5],
        "3":[1,2,3,300,4,5,6,7,8],
        "4":[1,2,3,"4"],
        "5":[1,2,-1,3],
        "6":[],
        "7":[1,2,3,4,5,6,7,8]}}}]})");
    EXPECT_EQ(macros.count(1), 0u);
    EXPECT_EQ(macros.count(2), 0u);
    EXPECT_EQ(macros.count(3), 0u) << "dropping byte 300 would shift the records after it";
    EXPECT_EQ(macros.count(4), 0u);
    EXPECT_EQ(macros.count(5), 0u);
    // An empty list is zero whole records, so key 6 is kept with no events.
    ASSERT_EQ(macros.count(6), 1u);
    EXPECT_TRUE(macros.at(6).empty());
    ASSERT_EQ(macros.count(7), 1u);
    EXPECT_EQ(macros.at(7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace whisker::sim
