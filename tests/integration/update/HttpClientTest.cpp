/*
 * Integration tests drive update::HttpClient against a LocalHttpsServer that serves canned
 * HttpReply values. They check that GetText and Download accept only HTTPS with a trusted
 * certificate, honour status 200 and size caps, and end on stalls or cancellation. The fixture
 * builds HttpOptions that trust the server's own CA file and use short timeouts, and it prepares a
 * fresh download folder in a temporary directory before each test. Download wraps
 * HttpClient::Download so a test can collect the percentages it reports and then inspect what the
 * folder holds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/LocalHttpsServer.h"
#include "support/TestSupport.h"
#include "update/HttpClient.h"
#include "update/UpdateFolder.h"

namespace whisker::test {
namespace {

using update::HttpClient;
using update::HttpError;
using update::HttpOptions;
using update::HttpResult;

class HttpClientTest : public ::testing::Test {
protected:
    // Trusts the local server's throwaway authority through ca_file. The 1000 ms stall limit is
    // what lets the stall test expect an end well inside 4 seconds, even though the download limit
    // is 5000 ms.
    HttpOptions Options() const {
        HttpOptions o;
        o.ca_file = server.CaFile();
        o.proxy = "";  // whatever the machine's environment says
        o.connect_timeout_ms = 2000;
        o.text_timeout_ms = 5000;
        o.download_timeout_ms = 5000;
        o.stall_timeout_ms = 1000;
        return o;
    }
    // Keeps the trailing slash because Download takes the folder and the file name separately, and
    // the tests read the result back as Folder() + "file.zip".
    std::string Folder() const { return dir.Path() + "/updates/"; }
    // Lists only names; the tests use it to show that a failed download left neither a partial
    // file nor a renamed one behind.
    std::vector<std::string> FolderContents() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Folder())) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }
    // Each call builds a fresh HttpClient. The default cap of 1 << 20 is 1,048,576 bytes, well
    // above the 200,000-byte archive. The lambda captures the pointer by value, so a null progress
    // simply drops the reports.
    HttpResult Download(const std::string& path, std::vector<int>* progress = nullptr,
                        uint64_t cap = 1 << 20) {
        HttpClient http(Options());
        return http.Download(
            server.Url(path), Folder(), "file.zip", cap,
            [progress](int p) {
                if (progress != nullptr) {
                    progress->push_back(p);
                }
            },
            nullptr);
    }
    // An assertion failure in SetUp stops the test, so no test runs against a folder that could
    // not be prepared.
    void SetUp() override { ASSERT_TRUE(update::PrepareDownloadFolder(Folder())); }

    LocalHttpsServer server;
    ScopedTempDir dir;
};

// Each case starts with body set to "stale", so an empty result proves GetText cleared the output.
// The cap of 64 is one byte below the 65-byte bodies. Those bodies must be refused whether the
// length is announced up front or only found while reading (kNoLength).
TEST_F(HttpClientTest, TextsComeOnlyWithStatus200AndWithinTheirCap) {
    server.Serve("/version", HttpReply::Text("2.0"));
    server.Serve("/long", HttpReply::Text(std::string(65, '1')));
    HttpReply unannounced = HttpReply::Text(std::string(65, '1'));
    unannounced.way = HttpReply::Way::kNoLength;
    server.Serve("/unannounced", unannounced);
    server.Serve("/empty", HttpReply::Text(""));
    server.Serve("/error", HttpReply::Status(500));
    HttpClient http(Options());
    struct Case {
        const char* path;
        HttpError error;
        const char* body;
    };
    const Case cases[] = {
        {"/version", HttpError::kNone, "2.0"},      {"/empty", HttpError::kNone, ""},
        {"/missing", HttpError::kStatus, ""},  // the server's 404 page is never a version
        {"/error", HttpError::kStatus, ""},         {"/long", HttpError::kTooLarge, ""},
        {"/unannounced", HttpError::kTooLarge, ""},
    };
    for (const Case& c : cases) {
        std::string body = "stale";
        const HttpResult r = http.GetText(server.Url(c.path), 64, body);
        EXPECT_EQ(r.error, c.error) << c.path << ": " << update::DescribeHttpResult(r);
        EXPECT_EQ(body, c.body) << c.path;
    }
    std::string body;
    // A refused status is still reported in the result, here the 404 the server gives for a path
    // it does not serve.
    EXPECT_EQ(http.GetText(server.Url("/missing"), 64, body).status, 404);
}

// The six URLs are a plain http address, two other schemes, an upper-case scheme, an https prefix
// with one slash and an empty string. Each must fail with kNotHttps.
TEST_F(HttpClientTest, OnlyHttpsIsEverAskedFor) {
    server.Serve("/to-http",
                 HttpReply::Redirect("http://127.0.0.1:" + std::to_string(server.Port()) + "/version"));
    server.Serve("/to-https", HttpReply::Redirect(server.Url("/version")));
    server.Serve("/version", HttpReply::Text("2.0"));
    HttpClient http(Options());
    std::string body;
    // Refused before any connection is made.
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.Port()) + "/version";
    for (const std::string& url :
         {plain, std::string("ftp://127.0.0.1/version"), std::string("file:///etc/passwd"),
          std::string("HTTP://x/"), std::string("https:/x"), std::string()}) {
        EXPECT_EQ(http.GetText(url, 64, body).error, HttpError::kNotHttps) << url;
    }
    // Zero connections shows that the scheme is checked before any socket is opened.
    EXPECT_EQ(server.Connections(), 0);

    // A redirect to plain http is refused. Only the first request reaches the server and the body
    // stays empty.
    EXPECT_EQ(http.GetText(server.Url("/to-http"), 64, body).error, HttpError::kNotHttps);
    EXPECT_EQ(server.Requests(), std::vector<std::string>{"/to-http"});
    EXPECT_TRUE(body.empty());

    // A redirect that stays on https is followed to the served text.
    ASSERT_TRUE(http.GetText(server.Url("/to-https"), 64, body).Ok());
    EXPECT_EQ(body, "2.0");
}

// Without the test CA file, the handshake fails with kTls. With the CA file but a host the
// certificate does not cover, the test only requires that some error is returned.
TEST_F(HttpClientTest, AServerWhoseCertificateIsNotTrustedIsRefused) {
    server.Serve("/version", HttpReply::Text("2.0"));
    HttpOptions o = Options();
    o.ca_file.clear();  // the system's store only: the throwaway authority is not in it
    std::string body;
    EXPECT_EQ(HttpClient(o).GetText(server.Url("/version"), 64, body).error, HttpError::kTls);
    // The certificate names 127.0.0.1, not this name.
    o = Options();
    const std::string other = "https://127.0.0.2:" + std::to_string(server.Port()) + "/version";
    EXPECT_NE(HttpClient(o).GetText(other, 64, body).error, HttpError::kNone);
    EXPECT_TRUE(body.empty());
}

// The 200,000-byte archive is also served cut after 120,000 bytes. Progress from the whole
// download must start at 0, end at 100, never go down and report 100 exactly once.
TEST_F(HttpClientTest, ADownloadIsRenamedOnlyWhenComplete) {
    const std::string archive(200000, 'A');
    server.Serve("/whole", HttpReply::Text(archive));
    HttpReply cut = HttpReply::Text(archive);
    cut.way = HttpReply::Way::kTruncated;
    cut.cut = 120000;
    server.Serve("/cut", cut);

    std::vector<int> progress;
    ASSERT_TRUE(Download("/whole", &progress).Ok());
    std::ifstream in(Folder() + "file.zip", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), archive);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 100), 1);

    // A failed download leaves nothing, not even the older file of that name.
    for (const char* path : {"/cut", "/missing"}) {
        // These failures follow the successful download, so an empty folder also shows the earlier
        // file.zip was removed.
        const HttpResult r = Download(path);
        EXPECT_FALSE(r.Ok()) << path;
        EXPECT_THAT(FolderContents(), ::testing::IsEmpty()) << path;
    }
    // A cap of 1000 bytes against the 200,000-byte body must give kTooLarge and, again, an empty
    // folder.
    EXPECT_EQ(Download("/whole", nullptr, 1000).error, HttpError::kTooLarge);
    EXPECT_THAT(FolderContents(), ::testing::IsEmpty());
}

// A slow server that keeps sending is no stalled one, however long it takes.
TEST_F(HttpClientTest, ATricklingBodyArrivesWholeWithItsProgress) {
    // The 10,000-byte body goes out in 500-byte pieces, 20 writes in all, 70 ms apart. No gap
    // comes near the 1000 ms stall limit, so the download must succeed and report more than three
    // progress values.
    HttpReply slow = HttpReply::Text(std::string(10000, 'T'));
    slow.way = HttpReply::Way::kSlow;
    slow.cut = 500;
    slow.delay_ms = 70;  // 1.4 s in all, never more than 0.1 s without a byte
    server.Serve("/slow", slow);
    std::vector<int> progress;
    const HttpResult r = Download("/slow", &progress);
    ASSERT_TRUE(r.Ok()) << update::DescribeHttpResult(r);
    EXPECT_GT(progress.size(), 3u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(std::filesystem::file_size(Folder() + "file.zip"), 10000u);
}

// The server sends 1000 of 100,000 bytes and then stops. The 1000 ms stall limit, not the 5000 ms
// download limit, must end the download with kTimeout in under 4 seconds and remove the partial
// file.
TEST_F(HttpClientTest, AStalledServerEndsWithinTheStallLimit) {
    HttpReply stall = HttpReply::Text(std::string(100000, 'S'));
    stall.way = HttpReply::Way::kStall;
    stall.cut = 1000;
    server.Serve("/stall", stall);
    const auto start = std::chrono::steady_clock::now();
    const HttpResult r = Download("/stall");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.error, HttpError::kTimeout) << update::DescribeHttpResult(r);
    EXPECT_LT(took, std::chrono::seconds(4));
    EXPECT_THAT(FolderContents(), ::testing::IsEmpty());
}

// The stall limit is raised to 30 s, so only the cancel flag, set by another thread after 200 ms,
// can end the request within the 3 seconds allowed.
TEST_F(HttpClientTest, AnotherThreadCancelsARequest) {
    HttpReply stall = HttpReply::Text(std::string(100000, 'S'));
    stall.way = HttpReply::Way::kStall;
    stall.cut = 10;
    server.Serve("/stall", stall);
    HttpOptions o = Options();
    o.stall_timeout_ms = 30000;
    std::atomic<bool> cancel{false};
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    std::string body;
    const HttpResult r = HttpClient(o).GetText(server.Url("/stall"), 1 << 20, body, &cancel);
    // Joined before the checks so the thread never outlives the flag it writes.
    canceller.join();
    EXPECT_EQ(r.error, HttpError::kCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// https_proxy names the local proxy, and both spellings of no_proxy are unset so neither can
// exempt the server. Resetting HttpOptions::proxy, instead of the empty string used elsewhere,
// makes the client read the environment. The proxy must then have seen exactly one CONNECT to the
// server's host and port.
TEST_F(HttpClientTest, TheEnvironmentsProxyIsUsed) {
    server.Serve("/version", HttpReply::Text("2.0"));
    const std::string proxy = server.StartProxy();
    ScopedEnv https("https_proxy", proxy);
    ScopedEnv noProxy("no_proxy", std::nullopt);
    ScopedEnv noProxyUpper("NO_PROXY", std::nullopt);
    HttpOptions o = Options();
    o.proxy.reset();  // from the environment
    std::string body;
    const HttpResult r = HttpClient(o).GetText(server.Url("/version"), 64, body);
    ASSERT_TRUE(r.Ok()) << update::DescribeHttpResult(r);
    EXPECT_EQ(body, "2.0");
    EXPECT_EQ(server.ProxyTargets(),
              std::vector<std::string>{"CONNECT 127.0.0.1:" + std::to_string(server.Port()) + " HTTP/1.1"});
}

}  // namespace
}  // namespace whisker::test
