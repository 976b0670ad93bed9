#pragma once
// The loaded module (the program or a shared library) that holds an address. Inline with
// internal linkage, so that a shared library calling it exports nothing more.
#include <dlfcn.h>

namespace os {

// The address the module holding `address` was loaded at; null for null and for an address
// that lies in no module.
static inline void* moduleBaseOf(const void* address) {
    Dl_info info;
    if (!address || dladdr(address, &info) == 0)
        return nullptr;
    return info.dli_fbase;
}

} // namespace os
