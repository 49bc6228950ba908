#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Version texts of the update servers and how two versions compare. A server's text is
// only ever compared and shown: it never becomes part of a path or an address before it
// was accepted here, and then only in the package names of UpdateFlow.
namespace whisker::update {

// The most a version request reads; a longer body is not a version.
inline constexpr size_t kVersionReplyCap = 64;
inline constexpr size_t kSoftwareVersionMax = 10;
inline constexpr size_t kFirmwareVersionMax = 9;

// A software version: decimal numbers joined by single dots ("2.0", "1.9.5"), 1 to 10
// characters. Blanks and line ends at the end of the reply are dropped first; anything
// else makes the reply no version.
std::optional<std::string> AcceptSoftwareVersion(std::string_view reply);
// A firmware version: 1 to 9 hexadecimal digits, the form the mouse reports its own
// version in ("105" for 1.05). Upper-cased.
std::optional<std::string> AcceptFirmwareVersion(std::string_view reply);

// Dotted decimal versions. Parts compare as whole numbers of any length, and a version
// with fewer parts counts the missing ones as 0, so 2.0 equals 2.0.0 and 1.9.5 is older
// than 2.0. Returns 0 when equal, 1 when `a` is older than `b`, -1 when `a` is newer.
int CompareVersions(std::string_view a, std::string_view b);
// Firmware versions as hexadecimal numbers; the same results.
int CompareFirmwareVersions(std::string_view a, std::string_view b);

// A firmware version as the window shows it: the last two hexadecimal digits are the
// minor number, the digits before them the major one ("106" -> "V1.06", "5" -> "V0.05").
std::string FirmwareVersionText(std::string_view hex);

}  // namespace whisker::update
