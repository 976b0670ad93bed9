// The light-map pre-pass through the render driver: a sphere whose material fills a core
// irradiance map in the pre-pass (each missing sample lit by the scene's lights through a white
// BRDF, as a light-map sampler does) and reads it in the main pass. Reported: the pre-pass cost
// per computed sample against its physical limit, the sampler's own direct-light evaluation,
// measured beside each render (after one untimed render): medians over the renders, "_lo" and
// "_hi" their range.
#include <benchmark/benchmark.h>

#include "bench_passes.h"

#include <chrono>
#include <memory>
#include <vector>

#include "RenderScenes.h"
#include "irradiance/IrradianceMap.h"
#include "plugins/sky/WhiteBRDF.h"
#include "standins/host/Interface.h"
#include "standins/host/MtlBase.h"
#include "standins/qrender/QRenderMtl.h"
#include "standins/qrender/RenderContext.h"
#include "standins/quon/CoreIrradianceMap.h"
#include "standins/quon/QuonCore.h"
#include "standins/quon/ShadingInterfaces.h"

namespace {

using namespace QUtils;

class LightSampler final : public IrradianceSampler {
public:
    explicit LightSampler(LightingContext& c) : context(c) {}
    Vector& computeSample(Vector& color, QuonContext*, float, IrradianceSample* s) override {
        WhiteBRDF white;
        color = context.directLight(white);
        if (s)
            s->color = packRGBE(color.x, color.y, color.z);
        return color;
    }
    float getRadius() override { return 0.05f; }
    LightingContext& context;
};

// Looks its map up at every shade point (filling it in the pre-pass).
class MapBRDF final : public DefaultBRDFSampler {
public:
    IrradianceMap* map = nullptr;
    Vector filterLight(Vector& light) override {
        Vector r = light;
        light = Vector();
        return r;
    }
    Vector eval(LightingContext& ctx, const Vector& dir, Vector& light, Vector& second, float w,
                int flags) override {
        return white.eval(ctx, dir, light, second, w, flags);
    }
    BRDFSampler* getBRDF(int kind) override { return kind == 0 ? this : nullptr; }
    WhiteBRDF white;
    void shade(LightingContext& ctx, int) override {
        LightSampler sampler(ctx);
        IrradianceColor c{0, 0, 0};
        if (map)
            c = map->lookup(&ctx, &sampler, 0.0f, nullptr, 0);
        ctx.resultColor = Vector(c.r, c.g, c.b);
        ctx.resultTransparency = Vector();
        ctx.resultAlpha = Vector(1, 1, 1);
        ctx.resultFourth = Vector();
    }
};

class MapMaterial final : public Mtl, public QRenderMtl, public IrradianceMapOwner {
public:
    void* GetInterface(ULONG id) override {
        return id == QRENDER_MTL_INTERFACE ? static_cast<QRenderMtl*>(this) : Mtl::GetInterface(id);
    }
    Class_ID ClassID() override { return Class_ID(0x7e570011, 0x7e570012); }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    void renderBegin(TimeValue, QuonCore* c) override {
        core = c;
        index = c->registerIrradianceMapOwner(this);
        c->getSequenceData().lightMapPrepass = 1;
    }
    void renderEnd(QuonCore*) override {}
    void frameBegin(TimeValue, QuonCore*) override {}
    void frameEnd(QuonCore*) override {}
    BSDFSampler* newBSDF(LightingContext*, int) override {
        auto* b = new MapBRDF;
        b->map = core ? core->getIrradianceMap(index) : nullptr;
        return b;
    }
    void deleteBSDF(LightingContext*, BSDFSampler* b) override { delete static_cast<MapBRDF*>(b); }
    void addRenderChannel(int) override {}
    int query7(void*) override { return 0; }

    IrradianceMap* createMap(void*) override {
        IrradianceMap* m = newDefaultIrradianceMap();
        IrradianceMapParams p = defaultIrradianceMapParams();
        p.interpolationSamples = 1;
        m->setParams(threads, &p, 1);
        return m;
    }
    void deleteMap(IrradianceMap* m) override {
        computed += static_cast<CoreIrradianceMap*>(m)->computedSamples();
        deleteDefaultIrradianceMap(m);
    }
    void buildMap(IrradianceMapHolder* h) override { h->map->build(kIrradianceBuildAll); }

    QuonCore* core = nullptr;
    int index = -1;
    int threads = 1;
    long long computed = 0;
};

// Nanoseconds of one direct-light evaluation of the scene's lights at a sphere point, over n.
double directLightNs(const std::vector<QRenderLight*>& lights, int n) {
    QuonCore core;
    qktest::ShapeSpec spec;
    spec.kind = qktest::ShapeSpec::Sphere;
    spec.radius = 3.0f;
    qktest::ShapePrimitive sphere(spec, Transform(), nullptr, qktest::kScenePrimitiveIdBase);
    core.getRayServer().addStaticPrimitive(&sphere, 0, 0);
    RenderScene scene;
    scene.core = &core;
    scene.lights = lights;
    RenderContext ctx(scene, 0, 1u);
    ctx.ray.setRay(Vector(0.5f, 0.5f, 20.0f), Vector(0, 0, -1));
    ctx.traceRay();
    ctx.setupAtHit();
    WhiteBRDF white;
    Vector sum;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        sum = sum + ctx.directLight(white);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

void BM_LightMapPrepass(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    GetCOREInterface()->ResetScene();
    // The scene owns the material once its node takes it.
    auto* material = new MapMaterial;
    MapMaterial& mtl = *material;
    mtl.threads = threads;
    INode* node = qktest::addSphere(3.0f, Matrix3(), material);
    auto front = qktest::lightInFront();
    PointLight point(Vector(4, 3, 8), Vector(50, 50, 50));
    RenderSettings s = qktest::topView(8, 20.0f, 0.35f);
    s.threads = threads;
    s.lights = {front.get(), &point};
    s.prepassWidth = s.prepassHeight = 160;
    // One render untimed: the core, its threads and the allocator as every later one finds them.
    auto render = [&](long long* computed) {
        RenderDriver driver(s);
        driver.addNode(node);
        mtl.computed = 0;
        auto t0 = std::chrono::steady_clock::now();
        driver.render();
        auto t1 = std::chrono::steady_clock::now();
        *computed = mtl.computed;
        return std::chrono::duration<double>(t1 - t0).count();
    };
    long long samples = 0;
    render(&samples);
    samples = 0;
    std::vector<double> perSample, ratios;
    for (auto _ : state) {
        // The limit beside each render, as the machine's load stands at that moment.
        const double limit = directLightNs(s.lights, 20000);
        long long computed = 0;
        const double seconds = render(&computed);
        samples += computed;
        const double ns = computed > 0 ? seconds * 1e9 / double(computed) : 0.0;
        perSample.push_back(ns);
        ratios.push_back(limit > 0.0 ? ns / limit : 0.0);
    }
    state.counters["samples_per_render"] = double(samples) / double(state.iterations());
    benchpasses::report(state, "ns_per_sample", benchpasses::spreadOf(perSample));
    state.counters["direct_light_ns"] = directLightNs(s.lights, 200000);
    benchpasses::report(state, "per_sample_vs_direct_light", benchpasses::spreadOf(ratios));
    GetCOREInterface()->ResetScene();
}

} // namespace

BENCHMARK(BM_LightMapPrepass)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
