/*
 * Integration tests call the update steps directly against a LocalHttpsServer: version checks,
 * software and firmware fetches, and firmware image verification. The fixture points settings at
 * the server's CA and base URL, sets the installed version to 1.9.5 and loads the built-in public
 * key. Each test serves good or altered packages and checks the UpdateError reported. Besides the
 * error, tests inspect what is left in the download folder and whether anything was written
 * elsewhere in the temporary directory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/LocalHttpsServer.h"
#include "support/TestSupport.h"
#include "support/UpdatePackages.h"
#include "update/UpdateFlow.h"
#include "update/UpdateFolder.h"
#include "update/Versions.h"

namespace whisker::test {
namespace {

using update::UpdateError;
using update::VersionCheck;
using Outcome = update::VersionCheck::Outcome;

// The update steps against a local server: version checks, and packages that are good,
// tampered, foreign-signed, unsigned or unsafe.
class UpdateFlowTest : public ::testing::Test {
protected:
    // Short stall and download limits keep failing cases quick. The fixture does not create the
    // download folder, so FolderContents checks that it exists before listing.
    UpdateFlowTest() {
        settings.http.ca_file = server.CaFile();
        settings.http.proxy = "";
        settings.http.stall_timeout_ms = 1000;
        settings.http.download_timeout_ms = 5000;
        settings.software_base = server.Url("/upgrade/");
        settings.installed_version = "1.9.5";
        settings.public_key = update::ParsePublicKey(update::kBuiltInPublicKey);
        settings.download_folder = dir.Path() + "/cache/Whisker/updates/";
    }

    std::vector<std::string> FolderContents() const {
        std::vector<std::string> names;
        if (std::filesystem::exists(settings.download_folder)) {
            for (const auto& e : std::filesystem::directory_iterator(settings.download_folder)) {
                names.push_back(e.path().filename().string());
            }
        }
        return names;
    }
    // Everything below the test's folder but the download folder, to show nothing was
    // written outside it.
    std::vector<std::string> WrittenOutside() const {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path())) {
            const std::string path = e.path().string();
            // The prefix compared is the download folder without its trailing slash, so the folder
            // itself and everything under it are excluded. Directories are skipped so the folder's
            // own parents are not reported.
            if (path.rfind(settings.download_folder.substr(0, settings.download_folder.size() - 1), 0) != 0 &&
                !e.is_directory()) {
                found.push_back(path);
            }
        }
        return found;
    }
    // Builds a fresh HttpClient on every call so a test can change settings between fetches. It
    // asks for the M1 over its cable from /fw/m1.
    update::FetchedFirmware Firmware(const std::string& version = "106") {
        return update::FetchFirmware(update::HttpClient(settings.http), settings, server.Url("/fw/m1"),
                                     version, DemoM1Cable(), {});
    }

    LocalHttpsServer server;
    ScopedTempDir dir;
    update::UpdateSettings settings;
};

TEST_F(UpdateFlowTest, SoftwareChecksOfferOnlyANewerVersion) {
    struct Case {
        HttpReply reply;
        Outcome outcome;
        UpdateError error;
    };
    const Case cases[] = {
        {HttpReply::Text("1.9.5"), Outcome::kUpToDate, UpdateError::kNone},
        {HttpReply::Text("1.9.5.0"), Outcome::kUpToDate, UpdateError::kNone},
        {HttpReply::Text("2.0"), Outcome::kNewer, UpdateError::kNone},
        {HttpReply::Text("2.0\n"), Outcome::kNewer, UpdateError::kNone},
        {HttpReply::Text("1.0"), Outcome::kUpToDate, UpdateError::kNone},  // never a downgrade
        {HttpReply::Text("../x"), Outcome::kFailed, UpdateError::kNoVersion},
        {HttpReply::Text("1.2.3.4.567"), Outcome::kFailed, UpdateError::kNoVersion},
        {HttpReply::Text(""), Outcome::kFailed, UpdateError::kNoVersion},
        {HttpReply::Status(404), Outcome::kFailed, UpdateError::kServer},
    };
    for (const Case& c : cases) {
        server.Serve("/upgrade/version", c.reply);
        const VersionCheck check = update::CheckSoftwareVersion(update::HttpClient(settings.http), settings);
        EXPECT_EQ(check.outcome, c.outcome) << c.reply.body;
        EXPECT_EQ(check.problem.error, c.error) << c.reply.body << ": " << check.problem.detail;
        if (c.outcome == Outcome::kFailed) {
            EXPECT_TRUE(check.server_version.empty());
        }
    }
    // With no base address the check fails with kNoAddress.
    settings.software_base.clear();
    EXPECT_EQ(update::CheckSoftwareVersion(update::HttpClient(settings.http), settings).problem.error,
              UpdateError::kNoAddress);
}

// The server's 106 is newer only than the mouse's 105, and it is shown as V1.06. An empty mouse
// version gives kNoDevice. A ten-digit number, a path and the dotted 1.06 are each refused as
// kNoVersion.
TEST_F(UpdateFlowTest, FirmwareChecksCompareWithTheMousesVersion) {
    const update::HttpClient http(settings.http);
    server.Serve("/fw/m1/mouse/version", HttpReply::Text("106"));
    VersionCheck check = update::CheckFirmwareVersion(http, server.Url("/fw/m1"), "105");
    EXPECT_EQ(check.outcome, Outcome::kNewer);
    EXPECT_EQ(update::FirmwareVersionText(check.server_version), "V1.06");
    EXPECT_EQ(update::CheckFirmwareVersion(http, server.Url("/fw/m1"), "106").outcome, Outcome::kUpToDate);
    EXPECT_EQ(update::CheckFirmwareVersion(http, server.Url("/fw/m1"), "107").outcome, Outcome::kUpToDate);
    EXPECT_EQ(update::CheckFirmwareVersion(http, server.Url("/fw/m1"), "").problem.error,
              UpdateError::kNoDevice);
    for (const char* refused : {"1234567890", "../x", "1.06"}) {
        server.Serve("/fw/m1/mouse/version", HttpReply::Text(refused));
        check = update::CheckFirmwareVersion(http, server.Url("/fw/m1"), "105");
        EXPECT_EQ(check.problem.error, UpdateError::kNoVersion) << refused;
    }
    // Every request went to the mouse's version file and nowhere else.
    EXPECT_THAT(server.Requests(), ::testing::Each("/fw/m1/mouse/version"));
}

// The folder must end up holding only the verified package named for 2.0, byte for byte as served,
// with mode 0700. Stage reports must start at downloading 0 and end at extracting 100.
TEST_F(UpdateFlowTest, AVerifiedSoftwarePackageIsAllThatStaysInTheFolder) {
    const SoftwarePackage package = MakeSoftwarePackage("2.0", DemoTestSigningKey());
    ServeSoftware(server, "/upgrade", "2.0", package);
    std::vector<std::pair<int, int>> stages;
    const update::FetchedSoftware fetched =
        update::FetchSoftware(update::HttpClient(settings.http), settings, "2.0",
                              [&stages](int text, int percent) { stages.emplace_back(text, percent); });
    ASSERT_TRUE(fetched.problem.Ok()) << fetched.problem.detail;
    EXPECT_EQ(fetched.package_path, settings.download_folder + update::SoftwarePackageName("2.0"));
    std::ifstream in(fetched.package_path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), package.package);
    EXPECT_THAT(FolderContents(), ::testing::ElementsAre(update::SoftwarePackageName("2.0")));
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.front(), std::make_pair(update::kTextDownloading, 0));
    EXPECT_EQ(stages.back(), std::make_pair(update::kTextExtracting, 100));
    // Mode bits are masked to the permission bits before comparing.
    struct stat st {};
    ASSERT_EQ(::stat(settings.download_folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Every bad package must leave an empty download folder and nothing written elsewhere. The first
// three cases fail the signature check. The rest are signed correctly, so the archive checks must
// refuse them with kArchive.
TEST_F(UpdateFlowTest, BadSoftwarePackagesAreDeletedAndNothingIsWrittenOutside) {
    const std::string name = update::SoftwarePackageName("2.0");
    const std::string archiveName = update::SoftwareArchiveName("2.0");
    const SoftwarePackage good = MakeSoftwarePackage("2.0", DemoTestSigningKey());
    std::string flipped = good.archive;
    flipped[flipped.size() / 2] ^= 0x01;
    // Signs a crafted zip under the archive's real name with the demo key, so only the contents
    // can cause a refusal.
    auto signedZip = [&](std::vector<ZipEntry> entries) {
        SoftwarePackage p;
        p.archive = MakeZip(entries);
        p.archive_statement = StatementFor(archiveName, p.archive, DemoTestSigningKey());
        return p;
    };
    struct Case {
        const char* what;
        SoftwarePackage package;
        UpdateError error;
    };
    // The signed cases cover a parent-directory entry, an absolute path, an entry labelled as a
    // link, the package inside a subfolder, a declared size of 1 GiB and a repeated name.
    const Case cases[] = {
        {"a flipped byte", {flipped, good.archive_statement, {}}, UpdateError::kSignature},
        {"a foreign key", MakeSoftwarePackage("2.0", ForeignTestSigningKey()), UpdateError::kSignature},
        {"an empty signature", {good.archive, "", {}}, UpdateError::kSignature},
        {"../evil, signed", signedZip({{name, "deb", false, {}, {}}, {"../evil", "x", false, {}, {}}}),
         UpdateError::kArchive},
        {"/abs, signed", signedZip({{name, "deb", false, {}, {}}, {"/tmp/abs", "x", false, {}, {}}}),
         UpdateError::kArchive},
        {"a link, signed", signedZip({{name, "/etc/passwd", false, {}, 0120777}}), UpdateError::kArchive},
        {"the package in a folder, signed", signedZip({{"sub/" + name, "deb", false, {}, {}}}),
         UpdateError::kArchive},
        {"1 GB declared, signed", signedZip({{name, "deb", false, uint64_t{1} << 30, {}}}),
         UpdateError::kArchive},
        {"a duplicate name, signed",
         signedZip({{name, "deb", false, {}, {}}, {name, "other", false, {}, {}}}), UpdateError::kArchive},
    };
    for (const Case& c : cases) {
        ServeSoftware(server, "/upgrade", "2.0", c.package);
        const update::FetchedSoftware fetched =
            update::FetchSoftware(update::HttpClient(settings.http), settings, "2.0", {});
        EXPECT_EQ(fetched.problem.error, c.error) << c.what << ": " << fetched.problem.detail;
        EXPECT_TRUE(fetched.package_path.empty()) << c.what;
        EXPECT_THAT(FolderContents(), ::testing::IsEmpty()) << c.what;
        EXPECT_THAT(WrittenOutside(), ::testing::IsEmpty()) << c.what;
    }
    // No signature at all beside the archive.
    ServeSoftware(server, "/upgrade", "2.0", good);
    // With the signature file answering 404 the fetch fails as kSignature, not kServer.
    server.Serve("/upgrade/" + archiveName + ".sig", HttpReply::Status(404));
    EXPECT_EQ(update::FetchSoftware(update::HttpClient(settings.http), settings, "2.0", {}).problem.error,
              UpdateError::kSignature);
    // An installation that pins a key that is not one verifies nothing.
    ServeSoftware(server, "/upgrade", "2.0", good);
    // Without a public key the fetch fails with kNoKey.
    settings.public_key.reset();
    EXPECT_EQ(update::FetchSoftware(update::HttpClient(settings.http), settings, "2.0", {}).problem.error,
              UpdateError::kNoKey);
}

// The archive and the image inside it each carry a statement. The image's statement must also name
// this product and version 106, and a good package yields the image in memory only.
TEST_F(UpdateFlowTest, FirmwareIsTakenOnlyWhenSignedForThisProductAndVersion) {
    const std::string image(4800, '\x3C');
    const FirmwarePackage good = MakeFirmwarePackage("106", image, DemoM1Cable(), DemoTestSigningKey());
    ServeFirmware(server, "/fw/m1", "106", good);
    const update::FetchedFirmware fetched = Firmware();
    ASSERT_TRUE(fetched.problem.Ok()) << fetched.problem.detail;
    EXPECT_EQ(std::string(fetched.image.begin(), fetched.image.end()), image);
    EXPECT_THAT(FolderContents(), ::testing::IsEmpty());  // only held in memory

    session::FirmwareTarget m2 = DemoM1Cable();
    m2.device_type = 1002;
    // m2 differs in device type and product id. receiverIds keeps the M1's device type but takes
    // the receiver's product id, which must still be refused.
    m2.pid = 0x0009;
    session::FirmwareTarget receiverIds = DemoM1Cable();
    receiverIds.pid = 0x0008;
    std::string flipped = good.archive;
    flipped[flipped.size() / 3] ^= 0x01;
    const std::string imageName = update::FirmwareImageName("106");
    // An archive signed correctly that holds an image signed otherwise.
    auto inner = [&](const std::string& statement, const std::string& bytes = "") {
        FirmwarePackage p;
        p.archive = MakeZip({{imageName, bytes.empty() ? image : bytes, true, {}, {}},
                             {imageName + ".sig", statement, false, {}, {}}});
        p.archive_statement =
            StatementFor(update::FirmwareArchiveName("106"), p.archive, DemoTestSigningKey());
        return p;
    };
    struct Case {
        const char* what;
        FirmwarePackage package;
        UpdateError error;
    };
    // A foreign image key or changed image bytes is a signature error. A statement for version 107
    // or one without a product is kWrongProduct. An image 16 bytes over 1 MiB, though correctly
    // signed, is kTooLarge.
    const Case cases[] = {
        {"a flipped byte", {flipped, good.archive_statement}, UpdateError::kSignature},
        {"a foreign key", MakeFirmwarePackage("106", image, DemoM1Cable(), ForeignTestSigningKey()),
         UpdateError::kSignature},
        {"an empty signature", {good.archive, ""}, UpdateError::kSignature},
        {"another product", MakeFirmwarePackage("106", image, m2, DemoTestSigningKey()),
         UpdateError::kWrongProduct},
        {"the receiver's ids", MakeFirmwarePackage("106", image, receiverIds, DemoTestSigningKey()),
         UpdateError::kWrongProduct},
        {"another version", inner(StatementFor(imageName, image, DemoTestSigningKey(), DemoM1Cable(), "107")),
         UpdateError::kWrongProduct},
        {"an image signed by a foreign key",
         inner(StatementFor(imageName, image, ForeignTestSigningKey(), DemoM1Cable(), "106")),
         UpdateError::kSignature},
        {"an image without a product", inner(StatementFor(imageName, image, DemoTestSigningKey())),
         UpdateError::kWrongProduct},
        {"an image that is not the signed one",
         inner(StatementFor(imageName, image, DemoTestSigningKey(), DemoM1Cable(), "106"),
               std::string(4800, 'X')),
         UpdateError::kSignature},
        {"an image over 1 MiB",
         inner(StatementFor(imageName, std::string((1 << 20) + 16, 'B'), DemoTestSigningKey(), DemoM1Cable(),
                            "106"),
               std::string((1 << 20) + 16, 'B')),
         UpdateError::kTooLarge},
    };
    // Every refusal must leave the image empty and write nothing to the folder.
    for (const Case& c : cases) {
        ServeFirmware(server, "/fw/m1", "106", c.package);
        const update::FetchedFirmware f = Firmware();
        EXPECT_EQ(f.problem.error, c.error) << c.what << ": " << f.problem.detail;
        EXPECT_TRUE(f.image.empty()) << c.what;
        EXPECT_THAT(FolderContents(), ::testing::IsEmpty()) << c.what;
    }
}

// The archive is cut at half its size. A truncated body and a 404 both surface as kServer and
// leave the folder empty.
TEST_F(UpdateFlowTest, ATruncatedDownloadFailsAndLeavesNoFile) {
    const FirmwarePackage good =
        MakeFirmwarePackage("106", std::string(4800, 'a'), DemoM1Cable(), DemoTestSigningKey());
    ServeFirmware(server, "/fw/m1", "106", good);
    HttpReply cut = HttpReply::Text(good.archive);
    cut.way = HttpReply::Way::kTruncated;
    cut.cut = good.archive.size() / 2;
    server.Serve("/fw/m1/mouse/" + update::FirmwareArchiveName("106"), cut);
    EXPECT_EQ(Firmware().problem.error, UpdateError::kServer);
    EXPECT_THAT(FolderContents(), ::testing::IsEmpty());
    server.Serve("/fw/m1/mouse/" + update::FirmwareArchiveName("106"), HttpReply::Status(404));
    EXPECT_EQ(Firmware().problem.error, UpdateError::kServer);
    EXPECT_THAT(FolderContents(), ::testing::IsEmpty());
}

// The signing script a vendor uses (OpenSSL's Ed25519) makes statements the reader takes.
TEST_F(UpdateFlowTest, TheSigningScriptsStatementsVerify) {
    // Skipped rather than failed where the openssl command is missing.
    if (std::system("command -v openssl > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "openssl is not installed";
    }
    const std::string script = ShareDir() + "../../scripts/sign-update";
    const std::string key = dir / "key.pem";
    const std::string image = dir / "firmware-106.bin";
    const std::string bytes(3000, '\x77');
    WriteFileBytes(image, bytes);
    // A fresh Ed25519 key is made in the temporary directory. The script then signs the image for
    // device type 1001, ids 1209 and 0007 and version 106, writing its statement to image +
    // ".sig".
    ASSERT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out '" + key + "' 2>/dev/null").c_str()), 0);
    ASSERT_EQ(
        std::system(("'" + script + "' '" + key + "' '" + image + "' 1001 1209 0007 106 >/dev/null").c_str()),
        0);
    // The script's --public-key mode prints the key, and the first line read from it must parse as
    // a public key.
    FILE* pipe = ::popen(("'" + script + "' --public-key '" + key + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    ::pclose(pipe);
    const std::optional<update::PublicKey> publicKey = update::ParsePublicKey(line);
    ASSERT_TRUE(publicKey);

    std::ifstream in(image + ".sig", std::ios::binary);
    const std::string statement(std::istreambuf_iterator<char>(in), {});
    const std::vector<uint8_t> data(bytes.begin(), bytes.end());
    const std::string version = "106";
    const std::string name = "firmware-106.bin";
    // Verification passes with the generated key, the M1 cable target and the expected version and
    // file name.
    EXPECT_TRUE(
        update::VerifyFirmwareImage(data, statement, *publicKey, DemoM1Cable(), &version, &name).Ok());
    // The demo key did not sign it.
    EXPECT_EQ(update::VerifyFirmwareImage(data, statement, *settings.public_key, DemoM1Cable()).error,
              UpdateError::kSignature);
}

}  // namespace
}  // namespace whisker::test
