/*
 * Reads an ELF file's dynamic symbol table by hand, and wraps a dlopen handle for the plug-in
 * tests. definedDynamicSymbols reads the whole file into memory and checks its identification
 * bytes. It then walks the section headers and, for each dynamic symbol section, follows its link
 * to the string table that holds the names. PluginModule keeps the handle, the module's base
 * address and the last error. Every export accessor looks its symbol up by name through dlsym on
 * each call, and answers a sentinel when the module is not loaded or lacks that export.
 */
#include "TestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "standins/host/Resources.h"

namespace testhost {

namespace {

// Little-endian fields of the file, checked against its size.
struct Reader {
    const std::vector<unsigned char>& bytes;
    bool ok = true;
    // Tests offset first so that size - offset cannot wrap. A range past the end clears ok, and
    // nothing sets it back, so callers check ok once after a run of reads. The bytes are assembled
    // from the highest address down, so 0x34 0x12 reads as 0x1234.
    uint64_t get(uint64_t offset, int size) {
        if (offset > bytes.size() || uint64_t(size) > bytes.size() - offset) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | bytes[size_t(offset) + size_t(i)];
        return v;
    }
};

constexpr uint32_t kSectionDynsym = 11;
constexpr uint64_t kSectionHeaderSize = 64;
constexpr uint64_t kSymbolSize = 24;

} // namespace

std::vector<std::string> definedDynamicSymbols(const std::string& path, std::string* error) {
    std::vector<std::string> names;
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        names.clear();
        return names;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot open the file");
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (bytes.size() < 64 || std::memcmp(bytes.data(),
                                         "\x7f"
                                         "ELF",
                                         4) != 0)
        return fail("not an ELF file");
    if (bytes[4] != 2 || bytes[5] != 1)
        return fail("not a 64-bit little-endian ELF file");
    Reader r{bytes};
    // These are the 64-bit ELF header's section-table offset, entry size and entry count.
    uint64_t shoff = r.get(0x28, 8);
    uint64_t shentsize = r.get(0x3A, 2);
    uint64_t shnum = r.get(0x3C, 2);
    if (!r.ok || shentsize != kSectionHeaderSize)
        return fail("bad section header table");
    bool found = false;
    for (uint64_t i = 0; i < shnum; ++i) {
        uint64_t sh = shoff + i * kSectionHeaderSize;
        if (r.get(sh + 4, 4) != kSectionDynsym)
            continue;
        found = true;
        uint64_t symOffset = r.get(sh + 0x18, 8);
        uint64_t symSize = r.get(sh + 0x20, 8);
        // The link field indexes the string table's section header, so it must lie within the
        // table before that header is read.
        uint64_t link = r.get(sh + 0x28, 4);
        if (!r.ok || link >= shnum)
            return fail("bad dynamic symbol table");
        uint64_t strSh = shoff + link * kSectionHeaderSize;
        uint64_t strOffset = r.get(strSh + 0x18, 8);
        uint64_t strSize = r.get(strSh + 0x20, 8);
        if (!r.ok || strOffset > bytes.size() || strSize > bytes.size() - strOffset)
            return fail("bad dynamic string table");
        // Entry 0 is the reserved null symbol. A size that is not a multiple of 24 drops the
        // trailing partial entry.
        for (uint64_t k = 1; k < symSize / kSymbolSize; ++k) {
            uint64_t sym = symOffset + k * kSymbolSize;
            uint64_t nameOffset = r.get(sym, 4);
            uint64_t info = r.get(sym + 4, 1);
            uint64_t shndx = r.get(sym + 6, 2);
            if (!r.ok)
                return fail("truncated dynamic symbol table");
            uint64_t binding = info >> 4;
            // Skips undefined symbols (section index 0) and local bindings.
            if (shndx == 0 || (binding != 1 && binding != 2 && binding != 10))
                continue;
            if (nameOffset >= strSize)
                return fail("symbol name outside the string table");
            const char* name =
                reinterpret_cast<const char*>(&bytes[size_t(strOffset + nameOffset)]);
            // Bounding strnlen by the table's remaining bytes stops a missing terminator from
            // reading past the table.
            size_t maxLen = size_t(strSize - nameOffset);
            names.emplace_back(name, strnlen(name, maxLen));
        }
    }
    if (!found)
        return fail("no dynamic symbol table");
    std::sort(names.begin(), names.end());
    return names;
}

PluginModule::~PluginModule() {
    unload();
}

bool PluginModule::load(const std::string& path) {
    unload();
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather than
    // at a later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        error_ = e ? e : "dlopen failed";
        return false;
    }
    // Every module exports LibVersion; its address lies in the module.
    void* probe = symbol("LibVersion");
    // When LibVersion is absent, instance_ stays null, and callEntry(reason) then passes a null
    // handle.
    instance_ = probe ? ModuleHandleOf(probe) : nullptr;
    error_.clear();
    return true;
}

bool PluginModule::loadFreshCopy(const std::string& path, const std::string& dir) {
    // The counter is shared by every PluginModule. A numbered path makes dlopen map a separate
    // image instead of handing back the one already loaded.
    static int copies = 0;
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::string copy = dir + "/" + std::to_string(++copies) + "_" + name;
    {
        std::ifstream in(path, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        if (!in || !out) {
            error_ = "cannot copy " + path;
            return false;
        }
        out << in.rdbuf();
    }
    bool ok = load(copy);
    copy_ = copy;
    return ok;
}

void PluginModule::unload() {
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
    instance_ = nullptr;
}

void* PluginModule::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

bool PluginModule::hasExport(const char* name) const {
    return symbol(name) != nullptr;
}

BOOL PluginModule::callEntry(ULONG reason) {
    return callEntry(instance_, reason);
}

BOOL PluginModule::callEntry(HINSTANCE h, ULONG reason) {
    auto entry = reinterpret_cast<BOOL (*)(HINSTANCE, ULONG, LPVOID)>(symbol("DllMain"));
    return entry ? entry(h, reason, nullptr) : FALSE;
}

const MCHAR* PluginModule::libDescription() const {
    auto f = reinterpret_cast<const MCHAR* (*)()>(symbol("LibDescription"));
    return f ? f() : nullptr;
}

int PluginModule::libNumberClasses() const {
    auto f = reinterpret_cast<int (*)()>(symbol("LibNumberClasses"));
    return f ? f() : -1;
}

ClassDesc* PluginModule::libClassDesc(int i) const {
    auto f = reinterpret_cast<ClassDesc* (*)(int)>(symbol("LibClassDesc"));
    return f ? f(i) : nullptr;
}

ULONG PluginModule::libVersion() const {
    auto f = reinterpret_cast<ULONG (*)()>(symbol("LibVersion"));
    return f ? f() : 0;
}

int PluginModule::canAutoDefer() const {
    auto f = reinterpret_cast<int (*)()>(symbol("CanAutoDefer"));
    return f ? f() : -1;
}

void* PluginModule::createObject(int classIndex, BOOL loading) const {
    ClassDesc* cd = libClassDesc(classIndex);
    return cd ? cd->Create(loading) : nullptr;
}

} // namespace testhost
