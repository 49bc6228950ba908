/*
 * Manages the update download folder entirely through directory descriptors. Each operation first
 * opens the folder itself with O_NOFOLLOW, and then acts on single plain names relative to that
 * descriptor with the *at calls. Writes go to a partial file named after the writing process and
 * are renamed into place only when they are complete and synced. RemoveAbandonedPartials later
 * deletes the partial files whose writer has ended. Clearing walks the tree recursively, removes
 * links as names, and stops at a fixed depth.
 */
#include "update/UpdateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Folders.h"

namespace whisker::update {

namespace {

// ClearAt fails, leaving the contents in place, when folders are nested more than 16 levels below
// the cleared one.
constexpr int kMaxDepth = 16;

// A descriptor that closes itself.
class Fd {
public:
    // Owns one descriptor; -1 means none. Copying is deleted, so the descriptor is closed exactly
    // once.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    // Hands the descriptor to the caller, who then closes it. WriteIntoFolder uses this so it can
    // check what close returns.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Only a single entry of the folder passes: no path separator, no "." or "..", and no embedded NUL
// that would cut the C string short.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string WithoutTrailingSlash(std::string path) {
    // Keeps at least one character, so "/" stays "/", while "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The folder itself, never through a link.
int OpenFolder(const std::string& folder) {
    // Fails when the folder is a link or not a directory; every operation below depends on this
    // descriptor.
    return ::open(WithoutTrailingSlash(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

constexpr std::string_view kPartialMark = ".part-";

// The pid of a partial file's name ".<name>.part-<pid>"; nothing for any other name.
std::optional<pid_t> PartialWriter(std::string_view name) {
    // The last mark counts. For example, ".pkg.zip.part-1234" gives 1234, while "pkg.part-12" (no
    // leading dot) and ".part-5" (mark at 0) give nothing.
    const std::size_t mark = name.rfind(kPartialMark);
    if (name.empty() || name.front() != '.' || mark == std::string_view::npos || mark == 0) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(mark + kPartialMark.size());
    // At most nine digits, so stol cannot overflow and the value fits a pid_t; zero is refused
    // below.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const long pid = std::stol(std::string(digits));
    return pid > 0 ? std::optional<pid_t>(static_cast<pid_t>(pid)) : std::nullopt;
}

// Empties the directory `dir` (which the caller owns and closes).
bool ClearAt(int dir, int depth) {
    if (depth > kMaxDepth) {
        return false;
    }
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // listed and the caller's dir stays open.
    const int listFd = ::dup(dir);
    if (listFd < 0) {
        return false;
    }
    DIR* list = ::fdopendir(listFd);
    if (list == nullptr) {
        ::close(listFd);
        return false;
    }
    bool ok = true;
    while (dirent* entry = ::readdir(list)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        // Entries are examined without following links, so a link to a folder is unlinked as a
        // name and never descended into.
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // A failure marks the result false but does not stop the loop, so the remaining
            // entries are still removed.
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            Fd sub(::openat(dir, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // A sub-folder is emptied first and then removed with AT_REMOVEDIR. It stays in place
            // when anything inside it could not be removed.
            if (sub.Get() < 0 || !ClearAt(sub.Get(), depth + 1) ||
                ::unlinkat(dir, entry->d_name, AT_REMOVEDIR) != 0) {
                ok = false;
            }
        } else if (::unlinkat(dir, entry->d_name, 0) != 0) {
            ok = false;
        }
    }
    ::closedir(list);
    return ok;
}

}  // namespace

std::string DefaultDownloadFolder(const std::string& applicationName) {
    std::string cache;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // Only absolute values are used. For example, with no cache variable set and HOME set to
    // /home/u, the name "Whisker" gives "/home/u/.cache/Whisker/updates/".
    if (xdg != nullptr && xdg[0] == '/') {
        cache = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        cache = std::string(home) + "/.cache";
    } else {
        // Without a usable home an empty path is returned, and PrepareDownloadFolder refuses an
        // empty path.
        return {};
    }
    if (cache.back() != '/') {
        cache += '/';
    }
    return cache + platform::SafeFileName(applicationName) + "/updates/";
}

bool PrepareDownloadFolder(const std::string& folder) {
    // Only absolute paths are accepted, because the parents are built from the first '/' on.
    if (folder.empty() || folder.front() != '/') {
        return false;
    }
    const std::string path = WithoutTrailingSlash(folder);
    // Parents as needed, each private to the user when it is made here.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        (void)::mkdir(path.substr(0, slash).c_str(), 0700);
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    // An existing entry passes the mkdir check, so opening it is what proves it is a directory and
    // not a link.
    Fd dir(OpenFolder(path));
    return dir.Get() >= 0;
}

bool ClearDownloadFolder(const std::string& folder) {
    struct stat st {};
    // lstat tells a missing folder, which counts as already empty, apart from a folder that exists
    // but cannot be used.
    if (::lstat(WithoutTrailingSlash(folder).c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    Fd dir(OpenFolder(folder));
    return dir.Get() >= 0 && ClearAt(dir.Get(), 0);
}

bool WriteIntoFolder(const std::string& folder, const std::string& name, const std::string& bytes) {
    if (!IsPlainName(name)) {
        return false;
    }
    Fd dir(OpenFolder(folder));
    if (dir.Get() < 0) {
        return false;
    }
    const std::string temporary = PartialName(name);
    (void)::unlinkat(dir.Get(), temporary.c_str(), 0);
    Fd file(
        ::openat(dir.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0) {
        return false;
    }
    size_t written = 0;
    // Handles short writes and retries on EINTR. A write that returns 0 ends the loop with the
    // file incomplete.
    while (written < bytes.size()) {
        const ssize_t n = ::write(file.Get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    // The data is synced before the rename, so the final name never points at a file whose
    // contents were not written out.
    const bool complete = written == bytes.size() && ::fsync(file.Get()) == 0;
    const int fd = file.Release();
    // Any failure of close, the write or the rename removes the temporary file and leaves the old
    // name untouched.
    if (::close(fd) != 0 || !complete ||
        ::renameat(dir.Get(), temporary.c_str(), dir.Get(), name.c_str()) != 0) {
        (void)::unlinkat(dir.Get(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

bool ReadFromFolder(const std::string& folder, const std::string& name, size_t cap, std::string& bytes) {
    bytes.clear();
    if (!IsPlainName(name)) {
        return false;
    }
    Fd dir(OpenFolder(folder));
    if (dir.Get() < 0) {
        return false;
    }
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the S_ISREG check then refuses.
    Fd file(::openat(dir.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > cap) {
        return false;
    }
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        // The cap is checked again while reading, because the file may have grown after fstat.
        if (data.size() + static_cast<size_t>(n) > cap) {
            return false;
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    // bytes was cleared on entry and is filled only here, so any failure leaves it empty.
    bytes = std::move(data);
    return true;
}

std::string PartialName(const std::string& name) {
    // For example, "a.zip" written by process 42 becomes ".a.zip.part-42"; PartialWriter reads the
    // pid back.
    return "." + name + std::string(kPartialMark) + std::to_string(::getpid());
}

void RemoveAbandonedPartials(const std::string& folder) {
    Fd dir(OpenFolder(folder));
    const int listFd = dir.Get() >= 0 ? ::dup(dir.Get()) : -1;
    DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    // Does nothing when the folder cannot be opened or listed.
    if (list == nullptr) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return;
    }
    while (const dirent* entry = ::readdir(list)) {
        const std::optional<pid_t> writer = PartialWriter(entry->d_name);
        // Only names in the partial form are candidates, and each one is removed only when
        // platform::ProcessHasEnded reports that its writer has ended.
        if (writer && platform::ProcessHasEnded(*writer)) {
            (void)::unlinkat(dir.Get(), entry->d_name, 0);
        }
    }
    ::closedir(list);
}

bool RemoveFromFolder(const std::string& folder, const std::string& name) {
    if (!IsPlainName(name)) {
        return false;
    }
    Fd dir(OpenFolder(folder));
    if (dir.Get() < 0) {
        return false;
    }
    // errno is read only when the unlink failed, so a name that is already absent still counts as
    // removed.
    return ::unlinkat(dir.Get(), name.c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace whisker::update
