/*
 * Holds the process-wide device manager and its transport behind one mutex. A transport may be
 * installed only until the manager is first requested; that request creates the manager with the
 * installed transport, or a new hidapi one when none was installed, and later requests return the
 * same manager.
 */
#include "device_link/SharedDeviceManager.h"

#include <mutex>

#include "device_link/HidapiTransport.h"

namespace whisker::link {

namespace {

struct Shared {
    std::mutex mutex;
    std::shared_ptr<HidTransport> transport;
    DeviceManager* manager = nullptr;
};

Shared& State() {
    static Shared shared;
    return shared;
}

}  // namespace

bool InstallSharedTransport(std::shared_ptr<HidTransport> transport) {
    Shared& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.manager != nullptr) {
        return false;
    }
    s.transport = std::move(transport);
    return true;
}

DeviceManager& SharedDeviceManager() {
    Shared& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.manager == nullptr) {
        if (!s.transport) {
            s.transport = std::make_shared<HidapiTransport>();
        }
        // Never destroyed: the worker may still use it while the process ends.
        s.manager = new DeviceManager(s.transport);
    }
    return *s.manager;
}

}  // namespace whisker::link
