// Feeds arbitrary bytes to the update flow's ZIP reader as an archive from a server. A
// file read out of it must be the expected name's whole content within its cap, the same
// on a second reading; names that are not plain are never read; and whatever the archive
// holds, nothing is written anywhere (the reader only returns bytes).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/SafeUnzip.h"

namespace update = whisker::update;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr std::size_t kCap = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string archive(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"firmware-106.bin", "firmware-106.bin.sig", "whisker_2.0_amd64.deb"}) {
        std::string out;
        const update::ArchiveError error = update::ReadArchiveEntry(archive, name, kCap, out);
        Require(error == update::ArchiveError::kNone || out.empty());
        Require(out.size() <= kCap);
        std::string again;
        Require(update::ReadArchiveEntry(archive, name, kCap, again) == error && again == out);
        if (error == update::ArchiveError::kNone && !out.empty()) {
            // A smaller cap refuses it whole.
            std::string smaller;
            Require(update::ReadArchiveEntry(archive, name, out.size() - 1, smaller) ==
                        update::ArchiveError::kTooLarge &&
                    smaller.empty());
        }
    }
    for (const char* unsafe : {"../firmware-106.bin", "/firmware-106.bin", "a/firmware-106.bin", ""}) {
        std::string out;
        Require(update::ReadArchiveEntry(archive, unsafe, kCap, out) == update::ArchiveError::kMissing &&
                out.empty());
    }
    return 0;
}
