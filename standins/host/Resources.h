#pragma once
// Module resources: the string table and dialog resources that a plug-in module carried in
// its file on the original platform. A module declares them as one static ModuleResources
// object; they are then found through the module's handle, which is the module's base
// address (as the handle the entry function receives).
//
//   static ModuleResources resources({{1, "Fur plug-in"}, {2, "Parameters"}},
//                                    {{101, DialogTemplate{...}}});
//   LoadString(hInstance, 1, buf, sizeof buf);
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "standins/host/DialogTemplate.h"
#include "standins/host/WinTypes.h"

struct StringResource {
    UINT id;
    const char* text;
};

struct DialogResource {
    int id;
    DialogTemplate dialog;
};

class ModuleResources {
public:
    // Registers the resources under the module that holds this object.
    ModuleResources(std::initializer_list<StringResource> strings,
                    std::initializer_list<DialogResource> dialogs = {});
    // Registers under an explicit module handle (for resources made outside a module's data).
    ModuleResources(HINSTANCE module, std::initializer_list<StringResource> strings,
                    std::initializer_list<DialogResource> dialogs = {});
    ~ModuleResources();
    ModuleResources(const ModuleResources&) = delete;
    ModuleResources& operator=(const ModuleResources&) = delete;

    HINSTANCE Module() const { return module_; }
    const char* String(UINT id) const;
    const DialogTemplate* Dialog(int id) const;

private:
    HINSTANCE module_;
    std::vector<std::pair<UINT, std::string>> strings_;
    std::vector<DialogResource> dialogs_;
};

// The handle of the loaded module containing an address (a function or static object of
// that module); none when the address lies in no module.
HINSTANCE ModuleHandleOf(const void* address);

// Copies string `id` of the module into buf (at most size - 1 characters and a NUL) and
// answers the characters copied; 0 when the module or the string is unknown or the buffer
// has no room.
int LoadString(HINSTANCE hInst, UINT id, MCHAR* buf, int size);

// The module's dialog resource, or none.
const DialogTemplate* FindDialogResource(HINSTANCE hInst, int id);
