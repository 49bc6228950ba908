#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// Where Whisker's files live on this machine, and the small file-system helpers the
// rest of the system needs. Every folder returned here ends in '/'; a folder that cannot
// be determined comes back empty.
namespace whisker::platform {

// Folder of the running executable.
std::string ExecutableFolder();

// Folder of the installation's read-only files (config.xml, device/, language/, skins/):
// the first of ModuleFolderCandidates() that holds config.xml, else the last of them.
std::string ModuleFolder();
// The folders searched for the installation's files, in order: the executable's folder
// (build tree, portable install), <executable>/../share/whisker/ (an installed prefix,
// wherever it was put), then the compiled-in <prefix>/share/whisker/. WHISKER_MODULE_FOLDER
// in the environment, or an override set by a test, replaces the search (the override first).
std::vector<std::string> ModuleFolderCandidates();
// Empty when the installation's files were found; otherwise a sentence for the user that
// names every folder searched.
std::string MissingInstallationFiles();
void SetModuleFolderOverride(std::optional<std::string> folder);

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute.
std::string UserDataHome();
// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
std::string UserConfigHome();
// $XDG_RUNTIME_DIR when it is absolute, or else a private folder <tmp>/whisker-<uid>/
// (<tmp> is $TMPDIR when absolute, else /tmp), created with mode 0700. Empty when that
// folder exists but is not a private folder of this user.
std::string RuntimeFolder();

// True when `path` is a directory afterwards. If it is not one yet, every prefix of the
// path that ends before a '/' is created in turn (failures ignored: most of them exist),
// then the folder itself; only that last step decides.
bool CreateFolderTree(const std::string& path);

bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);

// Renames a damaged file to "<path>.broken-<yyyymmdd-hhmmss>" (local time), with "-2",
// "-3", ... appended when that name is taken, so that it is kept but out of the way.
// Returns the new path, or empty text when it could not be moved.
std::string MoveBrokenFileAside(const std::string& path);

// The whole file, or nothing when it cannot be opened or read. It waits on a FIFO and
// never ends on a device: files another party may have placed go through
// ReadBoundedFile instead.
std::optional<std::string> ReadFile(const std::string& path);

// Why a file given by the user was not read.
enum class FileRefusal {
    kNone,
    kMissing,
    kDirectory,
    kFifo,
    kDevice,  // a character or block device (/dev/zero, a disk)
    kSocket,
    kTooLarge,  // larger than the reader's cap
    kUnreadable,
};

struct BoundedFile {
    std::string bytes;
    FileRefusal refusal = FileRefusal::kNone;
};

// The whole of a regular file of at most `maxBytes`. The kind and size are checked before
// a byte is read (a FIFO is opened without waiting for a writer, a device never read), and
// a file that grows past the cap while it is read is refused all the same.
BoundedFile ReadBoundedFile(const std::string& path, std::size_t maxBytes);

// Why `path` would be refused by ReadBoundedFile, without reading it.
FileRefusal CheckFileToRead(const std::string& path, std::size_t maxBytes);

// "'<shown>' is a directory, not a file", "... is larger than <maxBytes> bytes", ...;
// empty for kNone.
std::string DescribeRefusal(FileRefusal refusal, const std::string& shown, std::size_t maxBytes);

// Writes `bytes` to a temporary file in the same folder, flushes it to disk and renames
// it over `path`, so readers see either the old or the new content, never a half-written
// file. The folder must exist. An existing file keeps its permission bits.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

// Removes the temporary files WriteFileAtomically leaves beside `path` when its process is
// killed ("<path>.tmp-<pid>-<n>"), for every pid that is no longer running. Files of a
// running process are left alone: it may still rename them.
void RemoveStaleTemporaries(const std::string& path);

// Whether no process `pid` runs any more: the test by which a file a killed run left
// (named after its writer's pid) is told from one a running process still writes.
bool ProcessHasEnded(pid_t pid);

// Makes a text safe to use as one file-name component: '/' and NUL become '_', and the
// names "", "." and ".." become "_", "_." and "_..".
std::string SafeFileName(const std::string& name);

}  // namespace whisker::platform
