#pragma once

#include <cstddef>
#include <string>

// Reading one file out of a ZIP archive that came from the network. The archive is held
// in memory (the bytes whose signature was checked), and the whole of its directory is
// checked before anything is read: an entry whose name is absolute, climbs with "..",
// uses backslashes or holds a NUL, a symbolic link, an encrypted entry, an unknown
// compression or a name that appears twice refuses the archive. Only the expected name at
// the top of the archive is read, never more than its size cap, and its length and CRC
// must be what the directory declares. Nothing is written anywhere.
namespace whisker::update {

inline constexpr size_t kArchiveEntryLimit = 64;

enum class ArchiveError {
    kNone,
    kUnreadable,      // not a ZIP archive, or a broken one
    kTooManyEntries,  // more than kArchiveEntryLimit entries
    kUnsafeName,      // absolute, "..", backslash, NUL, too long
    kLink,            // a symbolic link entry
    kDuplicate,       // two entries of one name
    kUnsupported,     // encrypted, or compressed other than stored or deflated
    kMissing,         // no entry of the expected name at the top
    kTooLarge,        // the expected entry declares more than its cap
    kCorrupt,         // its data is not what the directory says (length, CRC)
};

const char* DescribeArchiveError(ArchiveError error);

// Reads the entry `name` (a plain file name at the top of the archive) of the archive
// `archive` into `out`, after checking every entry as above. `out` is left empty unless
// kNone is returned.
ArchiveError ReadArchiveEntry(const std::string& archive, const std::string& name, size_t cap,
                              std::string& out);

}  // namespace whisker::update
