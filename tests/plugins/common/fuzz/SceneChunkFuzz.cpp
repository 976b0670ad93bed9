// Fuzz entry of the scene chunks the plug-ins read: the modules are loaded once through the
// test host. An input's first byte chooses a class of a module, its second byte whether the
// object itself or one of its parameter blocks loads the rest of the input. Whatever loads
// without error is saved again, and what was saved must load into a fresh object.
#include "FuzzSupport.h"
#include "platform/host/IParamBlock2.h"
#include "platform/host/Reference.h"
#include "platform/host/SaveLoad.h"
#include "tests/plugins/common/TestHost.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct LoadedClass {
    testhost::PluginModule* module;
    int index;
};

std::vector<LoadedClass>& classes() {
    static std::vector<std::unique_ptr<testhost::PluginModule>> modules;
    static std::vector<LoadedClass> all = [] {
        std::vector<LoadedClass> found;
        for (const char* path : {QK_SCENE_FUZZ_MODULES}) {
            auto module = std::make_unique<testhost::PluginModule>();
            qkfuzz::check(module->loadFreshCopy(path, qkfuzz::runFolder()));
            module->callEntry(DLL_PROCESS_ATTACH);
            for (int i = 0; i < module->libNumberClasses(); ++i)
                found.push_back({module.get(), i});
            modules.push_back(std::move(module));
        }
        return found;
    }();
    return all;
}

// The object itself (part 0) or its n-th parameter block (part n).
ReferenceMaker* part(ReferenceMaker* object, int which) {
    if (which == 0)
        return object;
    int blocks = 0;
    for (int i = 0; i < object->NumRefs(); ++i) {
        if (auto* block = dynamic_cast<IParamBlock2*>(object->GetReference(i)))
            if (++blocks == which)
                return block;
    }
    return nullptr;
}

ReferenceMaker* make(const LoadedClass& c) {
    auto* animatable = static_cast<Animatable*>(c.module->createObject(c.index, TRUE));
    return dynamic_cast<ReferenceMaker*>(animatable);
}

// With QK_FUZZ_WRITE_SEEDS set to a folder, the first input writes there one seed per class
// and part, as that object saves itself with its defaults, and ends the program.
void writeSeedsIfAsked() {
    const char* folder = std::getenv("QK_FUZZ_WRITE_SEEDS");
    if (folder == nullptr)
        return;
    const std::vector<LoadedClass>& all = classes();
    for (size_t c = 0; c < all.size(); ++c) {
        for (int which = 0; which < 4; ++which) {
            ReferenceMaker* object = make(all[c]);
            ReferenceMaker* target = object ? part(object, which) : nullptr;
            ISave save;
            if (target != nullptr && target->Save(&save) == IO_OK) {
                std::string bytes = {char(c), char(which)};
                bytes += save.Bytes();
                const std::string name =
                    std::string(folder) + "/class" + std::to_string(c) +
                    (which == 0 ? std::string("-object")
                                : std::string("-block").append(std::to_string(which)));
                qkfuzz::writeFile(name, reinterpret_cast<const uint8_t*>(bytes.data()),
                                  bytes.size());
            }
            if (object)
                object->DeleteThis();
        }
    }
    std::exit(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeSeedsIfAsked();
    if (size < 2)
        return 0;
    const std::vector<LoadedClass>& all = classes();
    const LoadedClass& chosen = all[data[0] % all.size()];
    const int which = data[1] % 4;
    ReferenceMaker* object = make(chosen);
    if (object == nullptr)
        return 0;
    ReferenceMaker* target = part(object, which);
    if (target != nullptr) {
        ILoad load(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
        const IOResult loaded = target->Load(&load);
        load.FinishLoad();
        if (loaded == IO_OK) {
            ISave save;
            qkfuzz::check(target->Save(&save) == IO_OK);
            ReferenceMaker* fresh = make(chosen);
            ReferenceMaker* again = part(fresh, which);
            qkfuzz::check(again != nullptr);
            ILoad reload(save.Bytes());
            qkfuzz::check(again->Load(&reload) == IO_OK);
            reload.FinishLoad();
            fresh->DeleteThis();
        }
    }
    object->DeleteThis();
    return 0;
}
