// Fuzz entry of the scene chunks the plug-ins read: the modules are loaded once through the
// test host. An input's first byte chooses a class of a module, its second byte whether the
// object itself or one of its parameter blocks loads the rest of the input. Whatever loads
// without error is saved again, and what was saved must load into a fresh object. Then the
// object is used as the host and the renderer use it, with what it loaded: an object is
// evaluated (its state, bounds, camera or light state), a texture map and a material are
// evaluated at a few shading points, and a material or a scene object takes part in a small
// render of a lit slab (with its sample counts bounded).
#include "FuzzSupport.h"
#include "RenderScenes.h"
#include "standins/host/GenCamera.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "standins/host/LightObject.h"
#include "standins/host/Mtl.h"
#include "standins/host/Reference.h"
#include "standins/host/SaveLoad.h"
#include "standins/host/Texmap.h"
#include "tests/plugins/common/TestHost.h"
#include "tests/support/TestShadeContext.h"

#include <cstdlib>
#include <functional>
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

// The shading points: straight on, grazing, and behind, each at its own texture coordinates.
void eachShadingPoint(const std::function<void(TestShadeContext&)>& use) {
    const Point3 normals[] = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0, 0, -1}};
    for (int i = 0; i < 3; ++i) {
        TestShadeContext sc;
        sc.normal = normals[i];
        sc.uvw[0] = sc.uvw[1] = Point3(0.25f * static_cast<float>(i), 0.5f, 0.0f);
        sc.p = sc.pObj = Point3(0.1f * static_cast<float>(i), 0.2f, 0.0f);
        sc.screen = IPoint2(i, i);
        use(sc);
    }
}

// Uses an object that loaded (and is owned by the caller) as the host and the renderer do.
void evaluate(ReferenceMaker* object) {
    if (auto* camera = dynamic_cast<GenCamera*>(object)) {
        Interval valid = FOREVER;
        CameraState state;
        camera->EvalCameraState(0, valid, &state);
    }
    if (auto* light = dynamic_cast<LightObject*>(object)) {
        Interval valid = FOREVER;
        LightState state;
        light->EvalLightState(0, valid, &state);
    }
    if (auto* shape = dynamic_cast<Object*>(object)) {
        shape->Eval(0);
        Box3 box;
        shape->GetDeformBBox(0, box);
        shape->ObjectValidity(0);
    }
    if (auto* map = dynamic_cast<Texmap*>(object)) {
        Interval valid = FOREVER;
        map->Update(0, valid);
        eachShadingPoint([map](TestShadeContext& sc) {
            map->EvalColor(sc);
            map->EvalMono(sc);
            map->EvalNormalPerturb(sc);
        });
    }
    if (auto* material = dynamic_cast<Mtl*>(object)) {
        Interval valid = FOREVER;
        material->Update(0, valid);
        eachShadingPoint([material](TestShadeContext& sc) { material->Shade(sc); });
    }
}

// The render stands for the shading of what loaded, not for the cost of the sample counts it
// asks for (subdivisions up to a million are valid values): the rendered copy's whole-number
// parameters are kept at most 16.
void boundCounts(ReferenceMaker* object) {
    for (int i = 0; i < object->NumRefs(); ++i) {
        auto* block = dynamic_cast<IParamBlock2*>(object->GetReference(i));
        if (block == nullptr)
            continue;
        for (int p = 0; p < block->NumParams(); ++p) {
            const ParamID id = block->IndextoID(p);
            if (block->GetParameterType(id) == TYPE_INT && block->GetInt(id) > 16)
                block->SetValue(id, 0, 16);
        }
    }
}

// A 4 x 4 render, lit from the front, of a slab with the material, or of the object beside a
// slab; the scene owns the object from here.
void renderWith(ReferenceMaker* object) {
    boundCounts(object);
    if (auto* material = dynamic_cast<Mtl*>(object)) {
        qktest::addSlab(1.0f, 50.0f, Matrix3(), material);
    } else {
        qktest::addSlab(1.0f, 50.0f, Matrix3(), nullptr);
        GetCOREInterface()->CreateObjectNode(static_cast<Object*>(object));
    }
    QUtils::RenderSettings settings = qktest::topView(4);
    const std::unique_ptr<QUtils::DirectionalLight> light = qktest::lightInFront();
    settings.lights = {light.get()};
    settings.environment = QUtils::Vector(0.2f, 0.3f, 0.4f);
    {
        QUtils::RenderDriver driver(settings);
        for (int i = 0; i < GetCOREInterface()->GetRootNode()->NumberOfChildren(); ++i)
            driver.addNode(GetCOREInterface()->GetRootNode()->GetChildNode(i));
        driver.render();
    }
    GetCOREInterface()->ResetScene();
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
            evaluate(object);
            // Cameras and lights take part in a render by other ways than as scene objects.
            if (dynamic_cast<Mtl*>(fresh) != nullptr ||
                (dynamic_cast<Object*>(fresh) != nullptr &&
                 dynamic_cast<GenCamera*>(fresh) == nullptr &&
                 dynamic_cast<LightObject*>(fresh) == nullptr))
                renderWith(fresh);
            else
                fresh->DeleteThis();
        }
    }
    object->DeleteThis();
    return 0;
}
