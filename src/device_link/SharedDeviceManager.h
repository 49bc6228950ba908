#pragma once

#include <memory>

#include "device_link/DeviceManager.h"

// The one device manager of the process, created on first use and kept until the process
// ends. The front end chooses its transport before that (the simulator for --simulate,
// wrapped by the HID trace when asked); without a choice it is hidapi.
namespace whisker::link {

// False when the manager already exists: its transport can no longer change.
bool InstallSharedTransport(std::shared_ptr<HidTransport> transport);
DeviceManager& SharedDeviceManager();

}  // namespace whisker::link
