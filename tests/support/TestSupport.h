#pragma once

#include <optional>
#include <string>

namespace whisker::test {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes out of scope.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path of a name inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or, with std::nullopt, unsets) an environment variable for the object's lifetime.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Points XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR into a temporary folder,
// so that a test never touches the user's own files.
class ScopedXdgHome {
public:
    ScopedXdgHome();
    const std::string& Root() const { return root_.Path(); }
    std::string DataHome() const { return root_ / "data"; }
    std::string ConfigHome() const { return root_ / "config"; }
    std::string RuntimeDir() const { return root_ / "runtime"; }

private:
    ScopedTempDir root_;
    ScopedEnv data_;
    ScopedEnv config_;
    ScopedEnv runtime_;
};

// The installation's files in the source tree (share/whisker), with a trailing '/'.
std::string ShareDir();
// Fixture files of the tests (tests/data), with a trailing '/'.
std::string TestDataDir();
// Folder of the built executables, with a trailing '/'.
std::string BinDir();

// UTF-16 code units as bytes in the given order, without a byte-order mark (built by
// hand, independently of the decoders under test).
std::string Utf16Bytes(const std::u16string& text, bool bigEndian);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace whisker::test
