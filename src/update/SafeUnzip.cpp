/*
 * Reads one named file out of an in-memory ZIP archive through minizip, whose file callbacks are
 * pointed at a MemoryStream over the caller's string. ReadArchiveEntry first checks the requested
 * name, then opens an Archive and lets CheckDirectory walk every entry header, stopping at the
 * first refused one. Only then does it open and inflate the expected entry, bounding its length by
 * the declared size. An Archive must not outlive the string it was built from, since its stream
 * keeps only a pointer to it.
 */
#include "update/SafeUnzip.h"

#include <unzip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string_view>

namespace whisker::update {

namespace {

// Longest entry name accepted; the name buffer in CheckDirectory is one byte longer for the
// terminating NUL.
constexpr size_t kMaxNameLength = 1024;
// The "made by" host sits in the upper byte of an entry's version field; for 3 (Unix) the upper 16
// bits of the external attributes hold the file mode.
constexpr unsigned kMadeByUnix = 3;
// File-type bits of a Unix mode; 0120000 is the symbolic-link type.
constexpr unsigned long kFileTypeMask = 0170000;
constexpr unsigned long kSymbolicLink = 0120000;
// Bit 0 of the general-purpose flags marks an encrypted entry; methods 0 and 8 are stored and
// deflated.
constexpr unsigned long kFlagEncrypted = 1;
constexpr unsigned long kStored = 0;
constexpr unsigned long kDeflated = 8;

// The archive bytes as minizip's file interface: one read-only stream over memory.
struct MemoryStream {
    const std::string* bytes = nullptr;
    ZPOS64_T position = 0;
};

// Only a read-only open is granted; any other mode returns nullptr, so minizip fails to open. Each
// open rewinds to the start.
voidpf OpenStream(voidpf opaque, const void*, int mode) {
    auto* stream = static_cast<MemoryStream*>(opaque);
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
        return nullptr;
    }
    stream->position = 0;
    return stream;
}

// Copies at most what remains. A position past the end gives 0 bytes rather than a wrapped size.
// Example: 100 bytes at position 90, asked for 32, copies 10.
uLong ReadStream(voidpf, voidpf s, void* buffer, uLong size) {
    auto* stream = static_cast<MemoryStream*>(s);
    const ZPOS64_T available =
        stream->bytes->size() - std::min<ZPOS64_T>(stream->position, stream->bytes->size());
    const uLong count = static_cast<uLong>(std::min<ZPOS64_T>(size, available));
    if (count > 0) {
        std::memcpy(buffer, stream->bytes->data() + stream->position, count);
    }
    stream->position += count;
    return count;
}

// Every write reports 0 bytes; the stream is read-only.
uLong WriteStream(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T TellStream(voidpf, voidpf s) {
    return static_cast<MemoryStream*>(s)->position;
}

// A target beyond the end is refused, and checking offset > size first keeps base + offset from
// wrapping. Example: size 100, SEEK_END with offset 0 gives position 100, while offset 1 returns
// -1.
long SeekStream(voidpf, voidpf s, ZPOS64_T offset, int origin) {
    auto* stream = static_cast<MemoryStream*>(s);
    const ZPOS64_T size = stream->bytes->size();
    ZPOS64_T base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = stream->position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = size;
            break;
        default:
            return -1;
    }
    if (offset > size || base + offset > size) {
        return -1;
    }
    stream->position = base + offset;
    return 0;
}

// Nothing to release: the bytes belong to the caller.
int CloseStream(voidpf, voidpf) {
    return 0;
}

int StreamError(voidpf, voidpf) {
    return 0;
}

class Archive {
public:
    // When unzOpen2_64 fails, Get() returns nullptr and the destructor does nothing; the name
    // "archive" reaches only OpenStream, which ignores it.
    explicit Archive(const std::string& bytes) {
        stream_.bytes = &bytes;
        zlib_filefunc64_def functions{};
        functions.zopen64_file = OpenStream;
        functions.zread_file = ReadStream;
        functions.zwrite_file = WriteStream;
        functions.ztell64_file = TellStream;
        functions.zseek64_file = SeekStream;
        functions.zclose_file = CloseStream;
        functions.zerror_file = StreamError;
        functions.opaque = &stream_;
        file_ = unzOpen2_64("archive", &functions);
    }
    ~Archive() {
        if (file_ != nullptr) {
            unzClose(file_);
        }
    }
    // Copying is deleted because functions.opaque points at this object's own stream_, and two
    // destructors would close one handle.
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    unzFile Get() const { return file_; }

private:
    MemoryStream stream_;
    unzFile file_ = nullptr;
};

// Lower-cases byte by byte so duplicate names are found regardless of case: "Firmware.BIN" and
// "firmware.bin" collide.
std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

// Refuses empty, absolute, backslashed and drive-lettered names, empty, "." or ".." components,
// and bytes below 0x20; a single trailing slash (a directory entry) is allowed.
bool SafeName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) {
        return false;
    }
    if (name.size() >= 2 && name[1] == ':') {
        return false;  // a drive letter
    }
    // Every component but a directory's trailing slash is a real name.
    std::string_view rest = name;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        // Stops at the last component, or when only a trailing slash remains: "dir/" passes, but
        // "dir//" fails on its empty second part.
        if (slash == std::string_view::npos || slash + 1 == rest.size()) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

// Checks the whole directory; on success the expected entry is the current one.
ArchiveError CheckDirectory(unzFile file, const std::string& expected, bool& found) {
    // Every entry is checked before anything is read, so a bad entry anywhere refuses the archive
    // even after the expected one was seen. The expected entry's position is recorded and returned
    // to at the end.
    found = false;
    std::set<std::string> seen;
    int status = unzGoToFirstFile(file);
    size_t count = 0;
    unz_file_pos expectedAt{};
    while (status == UNZ_OK) {
        // Counted before the entry is read, so the 65th entry fails without being inspected.
        if (++count > kArchiveEntryLimit) {
            return ArchiveError::kTooManyEntries;
        }
        unz_file_info64 info{};
        char name[kMaxNameLength + 1] = {};
        // The buffer is zeroed and one byte longer than kMaxNameLength, so a name cut to fit still
        // ends in NUL.
        if (unzGetCurrentFileInfo64(file, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return ArchiveError::kUnreadable;
        }
        // size_filename is the stored length. A longer name was truncated, and a strlen below it
        // means a NUL inside: "a\0b" has size 3 but strlen 1.
        if (info.size_filename > kMaxNameLength || std::strlen(name) != info.size_filename) {
            return ArchiveError::kUnsafeName;  // too long, or a NUL inside
        }
        const std::string_view entry(name, info.size_filename);
        if (!SafeName(entry)) {
            return ArchiveError::kUnsafeName;
        }
        // Only Unix-made entries carry a mode to test; entries from other hosts pass this check.
        if ((info.version >> 8) == kMadeByUnix &&
            ((info.external_fa >> 16) & kFileTypeMask) == kSymbolicLink) {
            return ArchiveError::kLink;
        }
        // Names are compared after Folded, so two that differ only in case count as duplicates.
        if (!seen.insert(Folded(entry)).second) {
            return ArchiveError::kDuplicate;
        }
        if ((info.flag & kFlagEncrypted) != 0 ||
            (info.compression_method != kStored && info.compression_method != kDeflated)) {
            return ArchiveError::kUnsupported;
        }
        // expected is a plain top-level name, so "dir/fw.bin" never matches "fw.bin".
        if (entry == expected) {
            found = true;
            if (unzGetFilePos(file, &expectedAt) != UNZ_OK) {
                return ArchiveError::kUnreadable;
            }
        }
        status = unzGoToNextFile(file);
    }
    // Any status other than the normal end of the list means the directory could not be walked to
    // its end.
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        return ArchiveError::kUnreadable;
    }
    // The walk left the cursor past the last entry; this returns it to the expected one for
    // ReadArchiveEntry.
    if (found && unzGoToFilePos(file, &expectedAt) != UNZ_OK) {
        return ArchiveError::kUnreadable;
    }
    return ArchiveError::kNone;
}

}  // namespace

const char* DescribeArchiveError(ArchiveError error) {
    switch (error) {
        case ArchiveError::kNone:
            return "unpacked";
        case ArchiveError::kUnreadable:
            return "the archive is not a readable ZIP file";
        case ArchiveError::kTooManyEntries:
            return "the archive holds too many entries";
        case ArchiveError::kUnsafeName:
            return "the archive holds an entry with an unsafe name";
        case ArchiveError::kLink:
            return "the archive holds a link";
        case ArchiveError::kDuplicate:
            return "the archive holds two entries of one name";
        case ArchiveError::kUnsupported:
            return "the archive holds an encrypted or unknown entry";
        case ArchiveError::kMissing:
            return "the archive does not hold the expected file";
        case ArchiveError::kTooLarge:
            return "the expected file is larger than allowed";
        case ArchiveError::kCorrupt:
            return "the expected file's data is damaged";
    }
    return "the archive cannot be unpacked";
}

ArchiveError ReadArchiveEntry(const std::string& archive, const std::string& name, size_t cap,
                              std::string& out) {
    out.clear();
    // A name that SafeName refuses or that holds a slash cannot be a top-level entry, so it is
    // reported missing without opening the archive.
    if (!SafeName(name) || name.find('/') != std::string::npos) {
        return ArchiveError::kMissing;
    }
    Archive zip(archive);
    if (zip.Get() == nullptr) {
        return ArchiveError::kUnreadable;
    }
    bool found = false;
    if (const ArchiveError error = CheckDirectory(zip.Get(), name, found); error != ArchiveError::kNone) {
        return error;
    }
    if (!found) {
        return ArchiveError::kMissing;
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip.Get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return ArchiveError::kUnreadable;
    }
    // Refused on the declared size before any data is inflated.
    if (info.uncompressed_size > cap) {
        return ArchiveError::kTooLarge;
    }
    if (unzOpenCurrentFile(zip.Get()) != UNZ_OK) {
        return ArchiveError::kCorrupt;
    }
    std::string data;
    char buffer[16384];
    bool broken = false;
    for (;;) {
        // Reads in 16 KiB chunks: a negative count is a read or inflate failure, 0 the end of the
        // entry.
        const int n = unzReadCurrentFile(zip.Get(), buffer, sizeof buffer);
        if (n < 0) {
            broken = true;
            break;
        }
        if (n == 0) {
            break;
        }
        // Stops as soon as the data passes the declared size, which is already within cap, so a
        // false size header cannot grow the data past cap.
        if (data.size() + static_cast<size_t>(n) > info.uncompressed_size) {
            broken = true;  // more than declared
            break;
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    // Closing checks the CRC once the whole entry was read.
    const int closed = unzCloseCurrentFile(zip.Get());
    // Data shorter than declared is also corrupt, as is a CRC mismatch reported by the close.
    if (broken || closed != UNZ_OK || data.size() != info.uncompressed_size) {
        return ArchiveError::kCorrupt;
    }
    // out is assigned only here, so every failure leaves it empty.
    out = std::move(data);
    return ArchiveError::kNone;
}

}  // namespace whisker::update
