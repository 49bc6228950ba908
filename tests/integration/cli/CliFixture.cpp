/*
 * Runs the command-line tool in-process against a simulated mouse whose state is kept in a file in
 * the test folder. Construction points module-folder lookup at the share folder, and destruction
 * clears that. Dump and Stored read the mouse and the store through Run.
 */
#include "CliFixture.h"

#include <sstream>

#include "commandline/Whiskerctl.h"
#include "platform/Folders.h"

namespace whisker::test {

CliFixture::CliFixture() : state(dir / "sim.json") {
    platform::SetModuleFolderOverride(ShareDir());
}

CliFixture::~CliFixture() {
    platform::SetModuleFolderOverride(std::nullopt);
}

CliFixture::Result CliFixture::Run(std::vector<std::string> args,
                                   std::function<void(commandline::CliContext&)> afterOpen) {
    // Put first, so every call in a test reads and writes the same simulated mouse.
    args.insert(args.begin(), "--simulate=" + state);
    std::ostringstream out;
    std::ostringstream err;
    Result r;
    r.code = commandline::RunWhiskerctl(args, out, err, false, std::move(afterOpen));
    r.out = out.str();
    r.err = err.str();
    return r;
}

nlohmann::json CliFixture::Dump(const char* type) {
    const Result r = Run({"--product", type, "sim", "dump"});
    EXPECT_EQ(r.code, 0) << r.err;
    return r.Json();
}

nlohmann::json CliFixture::Stored(const char* type) {
    const Result r = Run({"--product", type, "--json", "get", "--raw"});
    EXPECT_EQ(r.code, 0) << r.err;
    return r.Json();
}

}  // namespace whisker::test
