/*
 * Finds the folders the program uses, and reads and writes files there. Folder lookups follow the
 * XDG base-directory variables and fall back to the home folder taken from $HOME or the password
 * database; the folders come back with a trailing '/', or empty when none is found. The
 * installation folder comes from an override, from WHISKER_MODULE_FOLDER, or from places near the
 * executable and under the compiled-in data prefix. Writes go through a sibling
 * "<path>.tmp-<pid>-<n>" that is renamed over the target, and RemoveStaleTemporaries deletes such
 * siblings left behind by processes that have ended.
 */
#include "platform/Folders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef WHISKER_INSTALL_DATADIR
// Data prefix used when the build defines none.
#define WHISKER_INSTALL_DATADIR "/usr/local/share"
#endif

namespace whisker::platform {

namespace {

// Guards moduleOverride, which SetModuleFolderOverride writes and ModuleFolderCandidates reads;
// when set, it wins over the environment.
std::mutex moduleOverrideMutex;
std::optional<std::string> moduleOverride;

// An empty folder stays empty, so callers can still tell "none" from "/".
std::string WithTrailingSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// Keeps the trailing slash: "/a/b/c" gives "/a/b/", "/x" gives "/", and a bare name gives "./".
std::string ParentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return "./";
    }
    return path.substr(0, slash + 1);
}

// XDG base-directory variables count only when they hold an absolute path; relative
// values are to be ignored as if the variable were unset.
std::optional<std::string> AbsolutePathFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return WithTrailingSlash(value);
}

// A trailing-slash path, or empty when neither source gives an absolute folder, including when the
// entry does not fit the 4096-byte buffer.
std::string HomeFolder() {
    if (auto home = AbsolutePathFromEnvironment("HOME")) {
        return *home;
    }
    // No usable $HOME (a service, a stripped environment): ask the password database.
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return WithTrailingSlash(found->pw_dir);
    }
    return {};
}

// An empty home gives empty, never a relative ".config/" that would land in the working folder.
std::string UnderHome(const char* relative) {
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + relative;
}

// A folder of our own in the shared temporary folder stands in for $XDG_RUNTIME_DIR. It
// is only trusted when it is a real directory (not a symbolic link) owned by this user
// and closed to everyone else; otherwise another user could watch or hijack our socket.
bool IsPrivateFolderOfThisUser(const std::string& folder) {
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        return false;
    }
    // Checks the group and other permission bits; if any is set, the folder is narrowed to 0700,
    // and it counts as private only if that chmod works.
    return (info.st_mode & 077) == 0 || chmod(folder.c_str(), 0700) == 0;
}

// False on an error or on a write that makes no progress; a signal only causes a retry.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = write(fd, bytes.data() + written, bytes.size() - written);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(result);
    }
    return true;
}

// A new, exclusively created file beside `path`; -1 when none can be created.
int CreateTemporarySibling(const std::string& path, std::string& temporaryPath) {
    // Shared by all threads, so two writers in one process get different names; the pid keeps
    // processes apart. RemoveStaleTemporaries depends on this name pattern.
    static std::atomic<unsigned> counter{0};
    // New files get 0666 less the umask, as any other program's files would; a file
    // that is being replaced keeps its own permissions.
    struct stat existing {};
    const bool replacing = stat(path.c_str(), &existing) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        const int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (replacing) {
                // fchmod is not reduced by the umask, so the new file gets exactly the old file's
                // permission bits.
                fchmod(fd, existing.st_mode & 07777);
            }
            return fd;
        }
        // Any failure other than a name clash ends the attempts; a clash tries the next counter,
        // up to 100 times.
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// Makes the rename itself durable; a failure only weakens durability, not correctness.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Errors are ignored, since the rename has already happened.
        fsync(fd);
        close(fd);
    }
}

}  // namespace

std::string ExecutableFolder() {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A link that fills the whole buffer may have been truncated, so it is treated as unknown.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return {};
    }
    buffer.resize(static_cast<std::size_t>(length));
    return ParentFolder(buffer);
}

// Order: override, then the environment (each alone), then the executable's folder, its
// "<prefix>/share/whisker/", and the compiled-in folder. The list is never empty, because the
// compiled-in folder is added unless it is already there.
std::vector<std::string> ModuleFolderCandidates() {
    {
        std::lock_guard<std::mutex> lock(moduleOverrideMutex);
        if (moduleOverride) {
            return {WithTrailingSlash(*moduleOverride)};
        }
    }
    const char* fromEnvironment = std::getenv("WHISKER_MODULE_FOLDER");
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') {
        return {WithTrailingSlash(fromEnvironment)};
    }
    std::vector<std::string> folders;
    const std::string executableFolder = ExecutableFolder();
    if (!executableFolder.empty()) {
        folders.push_back(executableFolder);
        // <prefix>/bin/ -> <prefix>/share/whisker/: an installation moved as a whole (a
        // relocated prefix, a DESTDIR staging folder) still finds its own files.
        const std::string prefix = ParentFolder(executableFolder.substr(0, executableFolder.size() - 1));
        folders.push_back(prefix + "share/whisker/");
    }
    const std::string compiledIn = WithTrailingSlash(WHISKER_INSTALL_DATADIR) + "whisker/";
    if (std::find(folders.begin(), folders.end(), compiledIn) == folders.end()) {
        folders.push_back(compiledIn);
    }
    return folders;
}

// The first candidate that holds config.xml. If none does, the last candidate is returned, which
// is safe because the list always has one.
std::string ModuleFolder() {
    const std::vector<std::string> folders = ModuleFolderCandidates();
    for (const std::string& folder : folders) {
        if (IsRegularFile(folder + "config.xml")) {
            return folder;
        }
    }
    return folders.back();
}

// Empty when the installation is found; otherwise a message for the user that names every folder
// that was searched.
std::string MissingInstallationFiles() {
    const std::vector<std::string> folders = ModuleFolderCandidates();
    std::string searched;
    for (const std::string& folder : folders) {
        if (IsRegularFile(folder + "config.xml")) {
            return {};
        }
        searched += (searched.empty() ? "" : ", ") + folder;
    }
    return "the installation's files are missing: no config.xml in " + searched + "; reinstall Whisker";
}

void SetModuleFolderOverride(std::optional<std::string> folder) {
    std::lock_guard<std::mutex> lock(moduleOverrideMutex);
    moduleOverride = std::move(folder);
}

std::string UserDataHome() {
    if (auto folder = AbsolutePathFromEnvironment("XDG_DATA_HOME")) {
        return *folder;
    }
    return UnderHome(".local/share/");
}

std::string UserConfigHome() {
    if (auto folder = AbsolutePathFromEnvironment("XDG_CONFIG_HOME")) {
        return *folder;
    }
    return UnderHome(".config/");
}

// Without XDG_RUNTIME_DIR, uses "<TMPDIR or /tmp/>whisker-<uid>". A failed mkdir (usually because
// the folder exists) is ignored; the privacy check decides, and a folder that fails it gives
// empty.
std::string RuntimeFolder() {
    if (auto folder = AbsolutePathFromEnvironment("XDG_RUNTIME_DIR")) {
        return *folder;
    }
    const std::string temporary = AbsolutePathFromEnvironment("TMPDIR").value_or("/tmp/");
    const std::string folder = temporary + "whisker-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    return IsPrivateFolderOfThisUser(folder) ? folder + "/" : std::string();
}

// Creates each ancestor and then the path itself, ignoring errors on the ancestors; for example,
// "/a/b/c" tries "/a", "/a/b", then "/a/b/c". Search starts at index 1, so the root "/" is never
// passed to mkdir. Modes are 0777 less the umask.
bool CreateFolderTree(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    if (IsDirectory(path)) {
        return true;
    }
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0777);
    }
    if (mkdir(path.c_str(), 0777) == 0) {
        return true;
    }
    // Another process may have created the folder in the meantime; that still counts as success.
    return errno == EEXIST && IsDirectory(path);
}

// stat follows symbolic links, so a link to a directory counts as one, and the same holds in
// IsRegularFile.
bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Renames to "<path>.broken-YYYYmmdd-HHMMSS" in local time, adding "-2", "-3" and so on while that
// name is taken. Returns the new path, or empty when the rename fails.
std::string MoveBrokenFileAside(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".broken-" + stamp;
    std::string target = base;
    for (int n = 2; access(target.c_str(), F_OK) == 0; ++n) {
        target = base + "-" + std::to_string(n);
    }
    return std::rename(path.c_str(), target.c_str()) == 0 ? target : std::string();
}

// Reads the whole file with no size limit; nullopt when the open or any read fails.
std::optional<std::string> ReadFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content;
    char chunk[65536];
    for (;;) {
        const ssize_t result = read(fd, chunk, sizeof chunk);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0) {
            close(fd);
            return std::nullopt;
        }
        if (result == 0) {
            break;
        }
        content.append(chunk, static_cast<std::size_t>(result));
    }
    close(fd);
    return content;
}

namespace {

// Any kind not tested for (a socket or anything else) is reported as kSocket.
FileRefusal RefusalOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileRefusal::kNone;
    }
    if (S_ISDIR(mode)) {
        return FileRefusal::kDirectory;
    }
    if (S_ISFIFO(mode)) {
        return FileRefusal::kFifo;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return FileRefusal::kDevice;
    }
    return FileRefusal::kSocket;
}

// Checks the kind first, so a large directory is still reported as kDirectory.
FileRefusal RefusalOfStat(const struct stat& info, std::size_t maxBytes) {
    const FileRefusal kind = RefusalOfMode(info.st_mode);
    if (kind != FileRefusal::kNone) {
        return kind;
    }
    return static_cast<uint64_t>(info.st_size) > maxBytes ? FileRefusal::kTooLarge : FileRefusal::kNone;
}

}  // namespace

FileRefusal CheckFileToRead(const std::string& path, std::size_t maxBytes) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        // A missing file or a missing folder on the way counts as kMissing; any other stat error
        // counts as kUnreadable.
        return errno == ENOENT || errno == ENOTDIR ? FileRefusal::kMissing : FileRefusal::kUnreadable;
    }
    return RefusalOfStat(info, maxBytes);
}

// Checked twice, by name before opening and then by the open descriptor, since the name can change
// between the two. Bytes are kept only on success: with maxBytes 100, a file that grows to 150
// while being read ends as kTooLarge with empty bytes.
BoundedFile ReadBoundedFile(const std::string& path, std::size_t maxBytes) {
    BoundedFile file;
    file.refusal = CheckFileToRead(path, maxBytes);
    if (file.refusal != FileRefusal::kNone) {
        return file;
    }
    // O_NONBLOCK: should the name have become a FIFO meanwhile, the open does not wait for
    // a writer; the descriptor's own kind and size then decide.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        file.refusal = errno == ENOENT ? FileRefusal::kMissing : FileRefusal::kUnreadable;
        return file;
    }
    struct stat info {};
    file.refusal = fstat(fd, &info) != 0 ? FileRefusal::kUnreadable : RefusalOfStat(info, maxBytes);
    char chunk[65536];
    // Skipped entirely when fstat already refused the descriptor (a FIFO opened non-blocking, for
    // example).
    while (file.refusal == FileRefusal::kNone) {
        const ssize_t result = read(fd, chunk, sizeof chunk);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0) {
            file.refusal = FileRefusal::kUnreadable;
        } else if (result == 0) {
            break;
        } else if (file.bytes.size() + static_cast<std::size_t>(result) > maxBytes) {
            file.refusal = FileRefusal::kTooLarge;  // it grew while it was read
        } else {
            file.bytes.append(chunk, static_cast<std::size_t>(result));
        }
    }
    close(fd);
    if (file.refusal != FileRefusal::kNone) {
        file.bytes.clear();
    }
    return file;
}

// `shown` is quoted in the message, for example "'a.xml' is larger than 100 bytes".
std::string DescribeRefusal(FileRefusal refusal, const std::string& shown, std::size_t maxBytes) {
    const std::string name = "'" + shown + "'";
    switch (refusal) {
        case FileRefusal::kNone:
            return {};
        case FileRefusal::kMissing:
            return name + " does not exist";
        case FileRefusal::kDirectory:
            return name + " is a directory, not a file";
        case FileRefusal::kFifo:
            return name + " is a pipe (FIFO), not a regular file";
        case FileRefusal::kDevice:
            return name + " is a device, not a regular file";
        case FileRefusal::kSocket:
            return name + " is not a regular file";
        case FileRefusal::kTooLarge:
            return name + " is larger than " + std::to_string(maxBytes) + " bytes";
        case FileRefusal::kUnreadable:
            break;
    }
    // kUnreadable, and any value outside the enum, ends up here.
    return name + " cannot be read (check its permissions)";
}

// Signal 0 only tests for the process. EPERM means it exists under another user, so only ESRCH
// counts as ended. A pid of 0 or less is never ended, because kill would address a process group.
bool ProcessHasEnded(pid_t pid) {
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

void RemoveStaleTemporaries(const std::string& path) {
    const std::string folder = ParentFolder(path);
    const std::size_t slash = path.rfind('/');
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        // "<pid>-<counter>", digits only.
        const std::string rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        // Exactly one dash, neither first nor last, digits around it, and a pid of at most 9
        // digits, so stol cannot overflow a pid_t. For example, "settings.xml.tmp-4242-7" gives
        // pid 4242.
        if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size() ||
            rest.find_first_not_of("0123456789-") != std::string::npos ||
            rest.find('-', dash + 1) != std::string::npos || dash > 9) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
        if (ProcessHasEnded(pid)) {
            unlinkat(dirfd(dir), name.c_str(), 0);
        }
    }
    closedir(dir);
}

// The original is replaced only by the rename. The fsync before it makes sure the content is on
// disk before the name points to it, and any failure removes the temporary and leaves the original
// untouched.
bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
    std::string temporaryPath;
    const int fd = CreateTemporarySibling(path, temporaryPath);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporaryPath.c_str(), path.c_str()) != 0) {
        unlink(temporaryPath.c_str());
        return false;
    }
    SyncFolder(ParentFolder(path));
    return true;
}

// Never empty, never "." or "..": "" becomes "_", ".." becomes "_..", and '/' and NUL become '_',
// so "a/b" becomes "a_b".
std::string SafeFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return "_" + name;
    }
    std::string safe = name;
    for (char& c : safe) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    return safe;
}

}  // namespace whisker::platform
