#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "device_link/HidTransport.h"

// An opened hidraw node, read and written directly: a report per read() and per write(),
// poll() to wait. hidapi still finds the nodes; talking to them needs nothing from it, and
// owning the descriptor lets the idle wait sleep on the node and the worker's wake-up
// together.
//
// Writes: data[0] is the report number, 0 for unnumbered reports, and the kernel strips it
// for those. Reads: numbered reports arrive with their number first, unnumbered ones
// without. Unplugging shows as POLLERR/POLLHUP and as failing reads and writes; every one
// of them is -1.
namespace whisker::link {

// `outputSizes`: output report sizes by report number, from the report descriptor; writes
// are padded to them. Empty when the node cannot be opened.
std::unique_ptr<HidDevice> OpenHidrawDevice(const std::string& path, std::map<uint8_t, size_t> outputSizes);

// Takes over `fd`, an open descriptor with hidraw's behaviour (one report per read and
// write, readable while a report waits). For tests, which use a SOCK_SEQPACKET socket pair.
std::unique_ptr<HidDevice> HidrawDeviceFromDescriptor(int fd, std::map<uint8_t, size_t> outputSizes);

}  // namespace whisker::link
