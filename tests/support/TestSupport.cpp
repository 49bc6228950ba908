/*
 * Scoped helpers give each test a private temporary folder, temporarily replaced environment
 * variables and XDG folders inside such a folder, plus lookups of the build's folders and small
 * byte-level file and UTF-16 helpers. ScopedXdgHome builds on the other two: its root folder is
 * constructed first, so the three ScopedEnv members can point the XDG variables into it. On
 * destruction, members go in reverse order, so the variables are restored before the root folder
 * is removed.
 */
#include "support/TestSupport.h"

#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace whisker::test {

namespace fs = std::filesystem;

ScopedTempDir::ScopedTempDir() {
    std::string pattern = (fs::temp_directory_path() / "whisker-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the buffer itself, so afterwards pattern holds the name
    // of the folder it created.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
    std::error_code ignored;
    // The error-code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
        // The old value is copied before setenv runs, because setenv may invalidate the pointer
        // getenv returned.
        previous_ = old;
    }
    if (value) {
        setenv(name_.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (previous_) {
        setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ScopedXdgHome::ScopedXdgHome()
    : data_("XDG_DATA_HOME", root_ / "data"),
      config_("XDG_CONFIG_HOME", root_ / "config"),
      runtime_("XDG_RUNTIME_DIR", root_ / "runtime") {
    fs::create_directories(RuntimeDir());
    // The XDG runtime folder must be accessible to its owner alone.
    chmod(RuntimeDir().c_str(), 0700);
}

namespace {

// A folder the build wrote into the tests, unless the environment names a copy of it
// (scripts/test-unprivileged runs the suites from a copy another user can read).
std::string FolderOf(const char* variable, const char* built) {
    const char* moved = std::getenv(variable);
    // An empty variable counts as unset; either way one '/' is appended, so "/x" becomes "/x/".
    return std::string(moved != nullptr && *moved != '\0' ? moved : built) + "/";
}

}  // namespace

std::string ShareDir() {
    return FolderOf("WHISKER_TEST_SHARE_DIR", WHISKER_TEST_SHARE_DIR);
}
std::string TestDataDir() {
    return FolderOf("WHISKER_TEST_DATA_DIR", WHISKER_TEST_DATA_DIR);
}
std::string BinDir() {
    return FolderOf("WHISKER_TEST_BIN_DIR", WHISKER_TEST_BIN_DIR);
}

std::string Utf16Bytes(const std::u16string& text, bool bigEndian) {
    std::string bytes;
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // Example: unit 0x00E9 gives bytes 00 E9 when big-endian and E9 00 when little-endian;
        // surrogates pass through as two separate units.
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // Missing parent folders are created first; the check after the write catches a failed open as
    // well as a failed write.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace whisker::test
