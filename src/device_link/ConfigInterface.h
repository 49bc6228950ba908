#pragma once

#include <cstdint>
#include <string>

#include "device_link/HidTransport.h"

namespace whisker::link {

// The collection a mouse takes its configuration commands on: usage page 0x0001 with usage
// 0x0000, or the vendor page 0xFF01 with usage 0x0010. The pointer and keyboard
// collections of the same mouse are never opened.
bool IsConfigurationCollection(uint16_t usagePage, uint16_t usage);

// True when one of the top-level collections in the interface's report descriptor is the
// configuration collection. An interface whose descriptor cannot be read is not one.
bool IsConfigInterface(HidTransport& transport, const std::string& path);

}  // namespace whisker::link
