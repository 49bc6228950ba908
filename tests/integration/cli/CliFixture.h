#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commandline/CliContext.h"
#include "support/TestSupport.h"

namespace whisker::test {

inline constexpr const char* kCliM1 = "1001";
inline constexpr const char* kCliM2 = "1002";

// whiskerctl run in process against the simulated demo mice. Every run gets its own
// simulator loaded from one state file and saved back, and the store lives in private XDG
// folders, so consecutive runs behave like consecutive processes.
class CliFixture : public ::testing::Test {
protected:
    struct Result {
        int code = -1;
        std::string out;
        std::string err;
        nlohmann::json Json() const { return nlohmann::json::parse(out, nullptr, false); }
    };

    CliFixture();
    ~CliFixture() override;

    // whiskerctl --simulate=<state file> ARGS...
    Result Run(std::vector<std::string> args, std::function<void(commandline::CliContext&)> afterOpen = {});
    // The simulated M1 (or the product of `type`), as `sim dump` prints it.
    nlohmann::json Dump(const char* type = kCliM1);
    // The active profile's configuration keys, as `get --json --raw` prints them.
    nlohmann::json Stored(const char* type = kCliM1);

    ScopedXdgHome home;
    ScopedTempDir dir;
    std::string state;
};

}  // namespace whisker::test
