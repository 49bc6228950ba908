/*
 * Opens the library in the constructor and keeps its handle; when the open fails, the handle stays
 * null, the error is recorded, and every later Symbol lookup returns null.
 */
#include "platform/RuntimeLibrary.h"

#include <dlfcn.h>

namespace whisker::platform {

RuntimeLibrary::RuntimeLibrary(const char* soname, const char* package) : soname_(soname), package_(package) {
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // Read right after the failure, before another loader call can replace the message.
        const char* why = ::dlerror();
        openError_ = soname_ + " could not be loaded (" + (why ? why : "unknown reason") +
                     "); install the package " + package_;
    }
}

std::string RuntimeLibrary::MissingFunctionError() const {
    return soname_ + " lacks a function this program needs; update the package " + package_;
}

void* RuntimeLibrary::Symbol(const char* symbol) const {
    return handle_ != nullptr ? ::dlsym(handle_, symbol) : nullptr;
}

}  // namespace whisker::platform
