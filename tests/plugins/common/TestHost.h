#pragma once
// A host for plug-in modules in tests: loads a module with dlopen, leaves the call of its entry
// function to the test (so what a module does before it can be checked), reads its exports and
// creates objects through its class descriptors. Also reads the symbols a module's dynamic
// symbol table defines, straight from its ELF file.
#include <string>
#include <vector>

#include "standins/host/ClassDesc.h"
#include "standins/host/WinTypes.h"

namespace testhost {

// The names of the symbols the ELF file's dynamic symbol table defines (global, weak or unique
// binding, defined in some section), sorted. Empty with *error set when the file cannot be read
// or is not a 64-bit little-endian ELF file with a dynamic symbol table.
std::vector<std::string> definedDynamicSymbols(const std::string& path, std::string* error);

class PluginModule {
public:
    PluginModule() = default;
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Loads the module (its static initialisation runs) without calling its entry function.
    // False with error() set when it cannot be loaded.
    bool load(const std::string& path);
    // Loads a private copy of the module (copied under dir), so that its state starts fresh
    // even when the same module is loaded already in this process.
    bool loadFreshCopy(const std::string& path, const std::string& dir);
    // Runs the module's static destruction (dlclose).
    void unload();
    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    // The module handle: the module's base address, as the entry function receives it.
    HINSTANCE instance() const { return instance_; }

    // The entry function with the module's handle (or another one) and a reason. FALSE when
    // the module has no entry function.
    BOOL callEntry(ULONG reason);
    BOOL callEntry(HINSTANCE h, ULONG reason);

    // The exports; absent ones answer NULL / 0 / -1.
    bool hasExport(const char* name) const;
    const MCHAR* libDescription() const;
    int libNumberClasses() const;
    ClassDesc* libClassDesc(int i) const;
    ULONG libVersion() const;
    int canAutoDefer() const;

    // An object made by descriptor i's Create; none when there is no such descriptor or Create
    // fails. The caller destroys it (DeleteThis) before the module is unloaded.
    void* createObject(int classIndex, BOOL loading = FALSE) const;

private:
    void* symbol(const char* name) const;

    void* handle_ = nullptr;
    HINSTANCE instance_ = nullptr;
    std::string error_;
    std::string copy_;
};

} // namespace testhost
