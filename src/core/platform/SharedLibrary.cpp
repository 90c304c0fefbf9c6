/*
 * Wraps a dlopen handle whose null value stands for both not opened and kept.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace vemo {

SharedLibrary::SharedLibrary(const char* file) : Handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}

SharedLibrary::~SharedLibrary() {
    if (Handle_ != nullptr)
        dlclose(Handle_);
}

void SharedLibrary::Keep() noexcept {
    Handle_ = nullptr;
}

const char* SharedLibrary::Error() noexcept {
    const char* error = dlerror();
    return error != nullptr ? error : "no error";
}

void* SharedLibrary::Symbol(const char* name) const noexcept {
    // In glibc a null handle is RTLD_DEFAULT, so dlsym would search the whole program instead.
    return Handle_ != nullptr ? dlsym(Handle_, name) : nullptr;
}

} // namespace vemo
