/*
 * Keeps a process-wide registry of ModuleResources objects guarded by one mutex: each object adds
 * itself when constructed and removes itself when destroyed. LoadString and FindDialogResource
 * search the registry by module handle in registration order, and the first object with a matching
 * id wins. Strings are copied into owned std::string values, so the caller's literals need not
 * outlive construction.
 */
#include "standins/host/Resources.h"

#include "platform/os/LoadedModule.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {
// Function-local statics exist before any static ModuleResources constructor, in whatever order
// modules initialize.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::vector<ModuleResources*>& registry() {
    static std::vector<ModuleResources*> r;
    return r;
}
} // namespace

HINSTANCE ModuleHandleOf(const void* address) {
    return static_cast<HINSTANCE>(os::moduleBaseOf(address));
}

ModuleResources::ModuleResources(std::initializer_list<StringResource> strings,
                                 std::initializer_list<DialogResource> dialogs)
    : ModuleResources(ModuleHandleOf(this), strings, dialogs) {}

ModuleResources::ModuleResources(HINSTANCE module, std::initializer_list<StringResource> strings,
                                 std::initializer_list<DialogResource> dialogs)
    : module_(module), dialogs_(dialogs) {
    for (const StringResource& s : strings)
        strings_.emplace_back(s.id, s.text ? s.text : "");
    std::lock_guard<std::mutex> lock(registryMutex());
    registry().push_back(this);
}

ModuleResources::~ModuleResources() {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

const char* ModuleResources::String(UINT id) const {
    for (const auto& s : strings_)
        if (s.first == id)
            return s.second.c_str();
    return nullptr;
}

const DialogTemplate* ModuleResources::Dialog(int id) const {
    for (const DialogResource& d : dialogs_)
        if (d.id == id)
            return &d.dialog;
    return nullptr;
}

int LoadString(HINSTANCE hInst, UINT id, MCHAR* buf, int size) {
    if (!hInst || !buf || size <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(registryMutex());
    // Several objects may share a module; an id missing from one continues the search in the next.
    for (ModuleResources* m : registry()) {
        if (m->Module() != hInst)
            continue;
        if (const char* s = m->String(id)) {
            // For example, "Parameters" (10 characters) into a buffer of size 8 gives n = min(10,
            // 7) = 7: "Paramet" plus NUL, answering 7.
            size_t n = std::min(std::strlen(s), size_t(size - 1));
            std::memcpy(buf, s, n);
            buf[n] = '\0';
            return int(n);
        }
    }
    // An unknown module or id still leaves buf as an empty string.
    buf[0] = '\0';
    return 0;
}

const DialogTemplate* FindDialogResource(HINSTANCE hInst, int id) {
    if (!hInst)
        return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex());
    for (ModuleResources* m : registry())
        if (m->Module() == hInst)
            if (const DialogTemplate* d = m->Dialog(id))
                return d;
    return nullptr;
}
