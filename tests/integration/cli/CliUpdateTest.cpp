/*
 * Runs whiskerctl's update and firmware commands against a local HTTPS server and the simulated
 * mice. The fixture's constructor points the update settings at that server and at the test's
 * temporary folder, and the destructor clears the override. Each test serves version files or
 * signed packages, runs the command in process, and checks the exit code, the JSON or text output,
 * and the SHA-256 the simulated M1 reports for its written image. The tests expect exit 7 when a
 * check, download or signature fails, and exit 1 when a write still needs the user's confirmation.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CliFixture.h"
#include "support/LocalHttpsServer.h"
#include "support/UpdatePackages.h"
#include "update/Signing.h"
#include "update/UpdateFlow.h"
#include "update/UpdateSettings.h"

// `update check`, `update download`, `firmware update` and `firmware flash` against a
// local server and the simulated mice.
namespace whisker::test {
namespace {

using ::testing::HasSubstr;

class CliUpdateTest : public CliFixture {
protected:
    CliUpdateTest() {
        // The lambda captures this and reads server and dir, so it must not outlive the fixture;
        // the destructor removes it for that reason.
        update::SetUpdateSettingsOverride([this](update::UpdateSettings& s) {
            s.http.ca_file = server.CaFile();
            s.http.proxy = "";
            // One second of stall keeps a test that hits a stalled transfer from waiting long.
            s.http.stall_timeout_ms = 1000;
            s.software_base = server.Url("/upgrade/");
            // Check compares the served version against this one: a served 2.0 means an update is
            // available, a served 1.0 means none is.
            s.installed_version = "1.9.5";
            s.firmware_base_override = server.Url("/fw");
            s.download_folder = dir / "cache/updates/";
        });
    }
    // The destructor body runs before the members are destroyed, so no settings built after the
    // test can reach the dead server or folder.
    ~CliUpdateTest() override { update::SetUpdateSettingsOverride({}); }

    // The SHA-256 the simulated M1 keeps of an image: whole 16-byte blocks.
    static std::string KeptSha(std::string image) {
        // Rounds up to whole 16-byte blocks and fills with 0xFF: the 3007-byte image gives (3007 +
        // 15) / 16 * 16 = 3008, so one 0xFF byte is appended.
        image.resize((image.size() + 15) / 16 * 16, '\xFF');
        return update::Sha256Hex(image.data(), image.size());
    }
    // An empty value means nothing was written, and the tests use that to show that a refused run
    // left the mouse alone.
    std::string M1Image() { return Dump()["firmware_image_sha256"]; }

    LocalHttpsServer server;
    // 3000 + 7 = 3007 bytes, which is not a multiple of 16, so KeptSha's padding is always
    // exercised.
    const std::string image = std::string(3000, '\x21') + "m1 1.06";
};

TEST_F(CliUpdateTest, CheckComparesTheSoftwareAndTheMousesFirmware) {
    server.Serve("/upgrade/version", HttpReply::Text("2.0"));
    // The served firmware version 106 is printed as V1.06; the simulated M1 reports 105.
    server.Serve("/fw/mouse/version", HttpReply::Text("106"));
    Result r = Run({"--json", "update", "check"});
    ASSERT_EQ(r.code, 0) << r.err;
    nlohmann::json j = r.Json();
    EXPECT_EQ(j["software"]["installed"], "1.9.5");
    EXPECT_EQ(j["software"]["available"], "2.0");
    EXPECT_EQ(j["software"]["update"], true);
    EXPECT_EQ(j["firmware"]["product"], "Whisker M1");
    EXPECT_EQ(j["firmware"]["installed"], "105");
    EXPECT_EQ(j["firmware"]["available"], "106");
    EXPECT_EQ(j["firmware"]["update"], true);
    r = Run({"update", "check"});
    EXPECT_THAT(r.out, HasSubstr("software: 1.9.5 installed, 2.0 available"));
    EXPECT_THAT(r.out, HasSubstr("firmware: Whisker M1 V1.05, V1.06 available"));

    server.Serve("/upgrade/version", HttpReply::Text("1.0"));
    server.Serve("/fw/mouse/version", HttpReply::Text("105"));
    j = Run({"--json", "update", "check"}).Json();
    EXPECT_EQ(j["software"]["update"], false);
    EXPECT_EQ(j["firmware"]["update"], false);

    // A failed software check gives exit 7, but the firmware half of the report is still filled
    // in.
    server.Serve("/upgrade/version", HttpReply::Status(404));
    r = Run({"--json", "update", "check"});
    EXPECT_EQ(r.code, 7);
    EXPECT_THAT(r.Json()["software"]["error"].get<std::string>(), HasSubstr("404"));
    EXPECT_EQ(r.Json()["firmware"]["update"], false);  // still checked
}

TEST_F(CliUpdateTest, DownloadLeavesOnlyTheVerifiedPackage) {
    const SoftwarePackage good = MakeSoftwarePackage("2.0", DemoTestSigningKey());
    ServeSoftware(server, "/upgrade", "2.0", good);
    const Result r = Run({"--json", "update", "download"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string path = r.Json()["package"];
    EXPECT_EQ(path, dir / "cache/updates/" + update::SoftwarePackageName("2.0"));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), good.package);

    // A package signed with another key is refused with exit 7, and the download folder is left
    // empty rather than holding the rejected file.
    ServeSoftware(server, "/upgrade", "2.0", MakeSoftwarePackage("2.0", ForeignTestSigningKey()));
    const Result foreign = Run({"update", "download"});
    EXPECT_EQ(foreign.code, 7);
    EXPECT_THAT(foreign.err, HasSubstr("nothing was installed"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "cache/updates"));
}

TEST_F(CliUpdateTest, FirmwareUpdateWritesOnlyAVerifiedImageAndOnlyWithYes) {
    ServeFirmware(server, "/fw", "106",
                  MakeFirmwarePackage("106", image, DemoM1Cable(), DemoTestSigningKey()));
    // Without --yes the command only reports the available version and exits 1.
    const Result asked = Run({"firmware", "update"});
    EXPECT_EQ(asked.code, 1);
    EXPECT_THAT(asked.err, HasSubstr("V1.06 is available"));
    EXPECT_EQ(M1Image(), "");

    // A package signed for device type 1002 is refused on the M1, even though the key is the right
    // one.
    session::FirmwareTarget m2 = DemoM1Cable();
    m2.device_type = 1002;
    ServeFirmware(server, "/fw", "106", MakeFirmwarePackage("106", image, m2, DemoTestSigningKey()));
    EXPECT_EQ(Run({"firmware", "update", "--yes"}).code, 7);
    EXPECT_EQ(M1Image(), "");

    ServeFirmware(server, "/fw", "106",
                  MakeFirmwarePackage("106", image, DemoM1Cable(), DemoTestSigningKey()));
    const Result r = Run({"--json", "firmware", "update", "--yes"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.Json()["updated"], true);
    EXPECT_EQ(r.Json()["available"], "106");
    EXPECT_EQ(M1Image(), KeptSha(image));
}

TEST_F(CliUpdateTest, FlashNeedsAValidSignatureBesideTheImage) {
    session::FirmwareTarget m2 = DemoM1Cable();
    m2.device_type = 1002;
    m2.pid = 0x0009;
    const std::string file = dir / "fw.bin";
    WriteFileBytes(file, image);
    std::string flipped = image;
    // Flipping one bit at offset 10 makes a statement over the original image fail to match.
    flipped[10] ^= 0x01;
    struct Case {
        const char* what;
        std::optional<std::string> statement;  // unset: no IMAGE.sig
        std::vector<std::string> flags;
        int code;
    };
    const Case cases[] = {
        {"no signature", std::nullopt, {}, 7},
        {"an empty signature", std::string(), {}, 7},
        {"a foreign key",
         StatementFor("fw.bin", image, ForeignTestSigningKey(), DemoM1Cable(), "106"),
         {},
         7},
        {"another product", StatementFor("fw.bin", image, DemoTestSigningKey(), m2, "106"), {}, 7},
        {"another image", StatementFor("fw.bin", flipped, DemoTestSigningKey(), DemoM1Cable(), "106"), {}, 7},
        {"no product named", StatementFor("fw.bin", image, DemoTestSigningKey()), {}, 7},
        {"a bad signature is never allowed",
         StatementFor("fw.bin", image, ForeignTestSigningKey(), DemoM1Cable(), "106"),
         {"--allow-unsigned", "--yes"},
         7},
        {"unsigned without --yes", std::nullopt, {"--allow-unsigned"}, 1},
    };
    for (const Case& c : cases) {
        // The leftover .sig is removed first, so one case's statement cannot carry over into the
        // next case.
        std::filesystem::remove(file + ".sig");
        // Unset means no .sig file at all, while an empty string writes an empty one; the two are
        // separate cases.
        if (c.statement) {
            WriteFileBytes(file + ".sig", *c.statement);
        }
        std::vector<std::string> args = {"firmware", "flash", file};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        EXPECT_EQ(Run(args).code, c.code) << c.what;
        EXPECT_EQ(M1Image(), "") << c.what;
    }

    // Signed for this mouse; the file may have been renamed since.
    const std::string renamed = dir / "renamed.bin";
    WriteFileBytes(renamed, image);
    // The statement names fw.bin but the file is renamed.bin; the flash still succeeds, so the
    // name in the statement need not match the file.
    WriteFileBytes(renamed + ".sig",
                   StatementFor("fw.bin", image, DemoTestSigningKey(), DemoM1Cable(), "106"));
    const Result good = Run({"--json", "firmware", "flash", renamed});
    ASSERT_EQ(good.code, 0) << good.err;
    EXPECT_EQ(good.Json()["signed"], true);
    EXPECT_EQ(M1Image(), KeptSha(image));

    // A firmware developer's unsigned image, with the warning.
    WriteFileBytes(file, flipped);
    std::filesystem::remove(file + ".sig");
    // With no .sig, --allow-unsigned plus --yes writes the image with a warning, and
    // KeptSha(flipped) shows that the changed bytes reached the mouse.
    const Result unsignedRun = Run({"firmware", "flash", "--allow-unsigned", "--yes", file});
    ASSERT_EQ(unsignedRun.code, 0) << unsignedRun.err;
    EXPECT_THAT(unsignedRun.err, HasSubstr("warning: writing the unsigned image"));
    EXPECT_EQ(M1Image(), KeptSha(flipped));
}

}  // namespace
}  // namespace whisker::test
