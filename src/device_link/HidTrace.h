#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device_link/HidTransport.h"

// A record of every report exchanged with a device, for reading a conversation with a
// mouse afterwards: one line per report, "W" or "R", the device path, and the bytes as
// upper-case hexadecimal pairs separated by spaces. Writes appear as handed to the
// transport (report number first), reads as delivered; reads that bring nothing are not
// recorded.
namespace whisker::link {

class HidTraceFile;

// Wraps `inner` so that every handle it opens records its traffic in `file` (appended).
// When the file cannot be opened the transport is returned unwrapped.
std::shared_ptr<HidTransport> WithHidTrace(std::shared_ptr<HidTransport> inner, const std::string& file);

// The trace file asked for: "--trace-hid FILE" or "--trace-hid=FILE" among the arguments,
// else the environment's WHISKER_TRACE_HID; none when neither names a file.
std::optional<std::string> HidTracePath(const std::vector<std::string>& arguments);

// One trace line (without its newline).
std::string HidTraceLine(char direction, const std::string& path, const uint8_t* bytes, size_t count);

}  // namespace whisker::link
