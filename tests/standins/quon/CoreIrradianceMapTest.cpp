// The core's irradiance map: interpolating lookups against a brute-force mean, samples
// computed only where the map lacks them, re-entered lookups, and lookups from many threads.
#include "standins/quon/CoreIrradianceMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "MemoryLimit.h"
#include "TempDir.h"
#include "common/ThreadTeam.h"
#include "irradiance/IrradianceSample.h"
#include "standins/quon/LightingContext.h"
#include "standins/quon/QuonContext.h"
#include "standins/quon/ShadingInterfaces.h"
#include "standins/quon/WorkUnit.h"

namespace {

using QUtils::CoreIrradianceMap;
using QUtils::QuonContext;
using QUtils::Vector;

QuonContext at(const Vector& p, const Vector& n) {
    QuonContext c;
    c.shade.point = p;
    c.shade.shadingNormal = n;
    return c;
}

IrradianceSample sampleAt(const Vector& p, const Vector& n, const Vector& color) {
    IrradianceSample s;
    std::memset(&s, 0, sizeof s);
    s.position[0] = p.x;
    s.position[1] = p.y;
    s.position[2] = p.z;
    s.normal[0] = n.x;
    s.normal[1] = n.y;
    s.normal[2] = n.z;
    s.color = packRGBE(color.x, color.y, color.z);
    return s;
}

Vector decoded(const IrradianceSample& s) {
    float c[3];
    unpackRGBE(s.color, c);
    return Vector(c[0], c[1], c[2]);
}

// A colour that depends on where the sample is: the sampler's answer at a point.
Vector colourOf(const Vector& p) {
    return Vector(0.5f + 0.25f * std::sin(p.x), 0.5f + 0.25f * std::cos(p.y), 0.1f + 0.01f * p.z);
}

// Computes colourOf at the record's position and counts its calls.
class CountingSampler final : public QUtils::IrradianceSampler {
public:
    explicit CountingSampler(float r) : radius(r) {}
    Vector& computeSample(Vector& color, QuonContext* context, float,
                          IrradianceSample* s) override {
        ++calls;
        if (context)
            points.push_back(context->hitPoint());
        color = colourOf(Vector(s->position[0], s->position[1], s->position[2]));
        s->color = packRGBE(color.x, color.y, color.z);
        return color;
    }
    float getRadius() override { return radius; }
    float radius;
    std::atomic<int> calls{0};
    std::vector<Vector> points;
};

// Fails every call: for lookups that must find enough samples.
class RefusingSampler final : public QUtils::IrradianceSampler {
public:
    explicit RefusingSampler(float r) : radius(r) {}
    Vector& computeSample(Vector& color, QuonContext*, float, IrradianceSample*) override {
        ADD_FAILURE() << "computeSample called although the map has samples there";
        color = Vector();
        return color;
    }
    float getRadius() override { return radius; }
    float radius;
};

struct MapHolder {
    MapHolder() : map(static_cast<CoreIrradianceMap*>(QUtils::newDefaultIrradianceMap())) {}
    ~MapHolder() { QUtils::deleteDefaultIrradianceMap(map); }
    CoreIrradianceMap* operator->() { return map; }
    CoreIrradianceMap* map;
};

void setNeighbours(CoreIrradianceMap* map, int threads, int neighbours) {
    IrradianceMapParams p = defaultIrradianceMapParams();
    p.interpolationSamples = neighbours;
    map->setParams(threads, &p, 1);
}

TEST(CoreIrradianceMap, LookupIsTheWeightedMeanOfTheSamplesNearItThatFaceTheNormal) {
    MapHolder map;
    setNeighbours(map.map, 1, 1);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-20.0f, 20.0f);
    std::uniform_real_distribution<float> col(0.0f, 2.0f);
    std::vector<IrradianceSample> all;
    for (int i = 0; i < 4000; ++i) {
        // Samples on two sheets a little apart, facing opposite ways, and tilted normals.
        float z = (i % 3 == 0) ? -0.5f : 0.0f;
        Vector n = (i % 3 == 0) ? Vector(0, 0, -1) : normalize(Vector(0.3f * (i % 5 - 2), 0, 1));
        all.push_back(
            sampleAt(Vector(pos(rng), pos(rng), z), n, Vector(col(rng), col(rng), col(rng))));
        map->addSample(&all.back());
    }
    map->build(kIrradianceBuildAll);
    // Radii of several classes asked of one map in turn, each class with its own grid.
    for (float radius : {1.5f, 3.0f, 0.7f, 60.0f, 0.3f, 1.5f, 11.0f}) {
        RefusingSampler sampler(radius);
        for (int q = 0; q < 100; ++q) {
            Vector p(pos(rng) * 0.9f, pos(rng) * 0.9f, 0.1f);
            Vector n = normalize(Vector(0.1f, -0.2f, 1.0f));
            double w = 0, r = 0, g = 0, b = 0;
            int found = 0;
            for (const IrradianceSample& s : all) {
                Vector d = Vector(s.position[0], s.position[1], s.position[2]) - p;
                float dist = std::sqrt(dot(d, d));
                float m = dot(n, normalize(Vector(s.normal[0], s.normal[1], s.normal[2])));
                if (!(dist < radius) || !(m > 0.0f))
                    continue;
                float wt = QUtils::coreLookupWeight(dist, radius, m);
                Vector c = decoded(s);
                ++found;
                w += wt;
                r += wt * c.x;
                g += wt * c.y;
                b += wt * c.z;
            }
            if (found == 0)
                continue;
            QuonContext c = at(p, n);
            IrradianceColor got = map->lookup(&c, &sampler, 0.0f, nullptr, 0);
            EXPECT_NEAR(got.r, r / w, 1e-5) << "radius " << radius << " query " << q;
            EXPECT_NEAR(got.g, g / w, 1e-5);
            EXPECT_NEAR(got.b, b / w, 1e-5);
            IrradianceColor variant = map->lookupVariant(&c, &sampler, 0.0f, nullptr, 0);
            EXPECT_EQ(std::memcmp(&got, &variant, sizeof got), 0);
        }
    }
    EXPECT_EQ(map->computedSamples(), 0);
}

TEST(CoreIrradianceMap, ComputesSamplesOnlyWhereTheMapLacksThemAndKeepsThem) {
    MapHolder map;
    setNeighbours(map.map, 1, 1);
    map->build(kIrradianceBuildAll);
    CountingSampler sampler(2.0f);
    const Vector up(0, 0, 1);
    QuonContext a = at(Vector(0, 0, 0), up);
    IrradianceColor first = map->lookup(&a, &sampler, 0.0f, nullptr, 0);
    EXPECT_EQ(sampler.calls, 1);
    EXPECT_NEAR(first.r, colourOf(Vector()).x, 1e-6);
    // Within the radius: served from the sample; beyond it, or facing away: a new one.
    QuonContext near = at(Vector(1.5f, 0, 0), up);
    IrradianceColor served = map->lookup(&near, &sampler, 0.0f, nullptr, 0);
    EXPECT_EQ(sampler.calls, 1);
    EXPECT_EQ(std::memcmp(&served, &first, sizeof served), 0);
    QuonContext far = at(Vector(2.5f, 0, 0), up);
    map->lookup(&far, &sampler, 0.0f, nullptr, 0);
    EXPECT_EQ(sampler.calls, 2);
    QuonContext away = at(Vector(0, 0, 0), Vector(0, 0, -1));
    map->lookup(&away, &sampler, 0.0f, nullptr, 0);
    EXPECT_EQ(sampler.calls, 3);
    // The computed samples are in the map's store (saved, enumerated) too.
    EXPECT_EQ(map->enumerate(0, nullptr), 3);
    EXPECT_EQ(map->computedSamples(), 3);

    // Wanting three neighbours: lookups at one point compute until three are there.
    MapHolder three;
    setNeighbours(three.map, 1, 3);
    CountingSampler s3(1.0f);
    QuonContext p = at(Vector(5, 5, 0), up);
    for (int i = 0; i < 5; ++i)
        three->lookup(&p, &s3, 0.0f, nullptr, 0);
    EXPECT_EQ(s3.calls, 3);
}

template <class F> void withinSeconds(int seconds, F f);

TEST(CoreIrradianceMap, AnyMixOfRadiiOnOneMapEndsAtOnceAndFindsTheSamplesWithinEach) {
    // A few samples far apart and far from the origin, looked up with radii over twelve
    // decades in an order that makes each class after the smallest one (a map whose cells
    // followed the smallest radius would visit (2r/cell)^3 cells).
    MapHolder map;
    setNeighbours(map.map, 1, 1);
    const Vector up(0, 0, 1);
    const Vector base(1000.0f, -2000.0f, 500.0f);
    for (int i = 0; i < 5; ++i) {
        IrradianceSample s =
            sampleAt(base + Vector(0.5f * float(i), 0, 0), up, Vector(float(i + 1), 0.5f, 0.25f));
        map->addSample(&s);
    }
    withinSeconds(20, [&] {
        for (float radius : {1e-6f, 0.01f, 1.0f, 3.0f, 10.0f, 1e6f, 1e-5f, 0.3f}) {
            CountingSampler sampler(radius);
            for (int i = 0; i < 5; ++i) {
                // Just beside sample i: within every radius but the two smallest of its
                // samples, which are 0.5 apart.
                QuonContext c = at(base + Vector(0.5f * float(i) + 1e-7f, 0, 0), up);
                IrradianceColor got = map->lookup(&c, &sampler, 0.0f, nullptr, 0);
                EXPECT_TRUE(std::isfinite(got.r)) << radius;
                if (radius < 0.5f) {
                    EXPECT_NEAR(got.r, float(i + 1), 1e-3f) << radius;
                } else if (radius > 1e5f) {
                    // Every sample at nearly the same weight: about the plain mean 3.
                    EXPECT_NEAR(got.r, 3.0f, 0.01f) << radius;
                }
            }
            EXPECT_EQ(sampler.calls, 0) << radius;
        }
    });
}

// A lighting context whose renderer operations do nothing: only its ray kind matters here.
class KindContext final : public QUtils::LightingContext {
public:
    const QUtils::LightingSettings& settings() const override { return settingsValue; }
    LightingContext* makeChild(int, const Vector&, int, const Vector&) override { return nullptr; }
    void registerLight(void*) override {}
    void release() override {}
    void adaptiveSample(Vector& out, QUtils::AdaptiveColorSampler&, LightingContext&, int,
                        int) override {
        out = Vector();
    }
    float random(int) override { return 0.0f; }
    void traceShadow(float*, const Vector&, const Vector&, double, double, int) override {}
    float photonRandom() override { return 0.0f; }
    void launchPhoton(double, double, const Vector&, const Vector&, int, double, double, double,
                      int, const Vector&) override {}
    void indirectLight(Vector& out) override { out = Vector(); }
    int lightSamplingQuery() override { return 0; }
    int traceRay() override { return 0; }
    void setupAtHit() override {}
    LightingContext* continueThrough(int) override { return nullptr; }
    Vector directLight(QUtils::BRDFSampler&) override { return Vector(); }
    void traceForward(int) override {}
    ShadeContext* hostShadeContext() override { return nullptr; }
    QUtils::LightingSettings settingsValue;
};

TEST(CoreIrradianceMap, PrepassLookupsPlaceASampleAtEachOfTheirPoints) {
    // Whatever the map holds near them, lookups of the light-map pre-pass compute; the main
    // pass's lookups then interpolate what the pre-pass placed.
    MapHolder map;
    setNeighbours(map.map, 1, 1);
    CountingSampler sampler(2.0f);
    KindContext c;
    c.shade.point = Vector(1, 1, 0);
    c.shade.shadingNormal = Vector(0, 0, 1);
    c.rayKind = QUtils::kLightMapPassRayKind;
    for (int i = 0; i < 3; ++i)
        map->lookup(&c, &sampler, 0.0f, nullptr, 0);
    EXPECT_EQ(sampler.calls, 3);
    c.rayKind = 0;
    IrradianceColor got = map->lookup(&c, &sampler, 0.0f, nullptr, 0);
    EXPECT_EQ(sampler.calls, 3);
    EXPECT_NEAR(got.r, colourOf(Vector(1, 1, 0)).x, 0.01f);
    EXPECT_EQ(map->enumerate(0, nullptr), 3);
}

TEST(CoreIrradianceMap, WorkUnitsSeeTheirOwnSamplesAndJoinTheMapInUnitOrderAfterTheirPass) {
    MapHolder map;
    setNeighbours(map.map, 2, 1);
    CountingSampler sampler(2.0f);
    const Vector up(0, 0, 1);
    auto xs = [&] {
        std::vector<float> out;
        struct Collect final : IrradianceSampleCallback {
            std::vector<float>* out;
            int visit(IrradianceSample* s) override {
                out->push_back(s->position[0]);
                return 1;
            }
        } collect;
        collect.out = &out;
        map->enumerate(0, &collect);
        return out;
    };
    const long long pass = QUtils::WorkUnit::newPass();
    IrradianceColor inOne, inTwo;
    {
        // Unit 1 ends before unit 0 starts, as a thread may finish it first.
        QUtils::WorkUnit one(pass, 1);
        QuonContext a = at(Vector(0.5f, 0, 0), up);
        inOne = map->lookup(&a, &sampler, 0.0f, nullptr, 0);
        // The unit's own sample serves its later work.
        QuonContext near = at(Vector(0.7f, 0, 0), up);
        map->lookup(&near, &sampler, 0.0f, nullptr, 0);
        EXPECT_EQ(sampler.calls, 1);
    }
    {
        // Unit 0 of the same pass does not see what unit 1 added.
        QUtils::WorkUnit zero(pass, 0);
        QuonContext b = at(Vector(0.25f, 0, 0), up);
        inTwo = map->lookup(&b, &sampler, 0.0f, nullptr, 0);
        EXPECT_EQ(sampler.calls, 2);
    }
    EXPECT_NEAR(inOne.r, colourOf(Vector(0.5f, 0, 0)).x, 1e-6);
    EXPECT_NEAR(inTwo.r, colourOf(Vector(0.25f, 0, 0)).x, 1e-6);
    // A later pass finds both; the map holds them in the order of the units.
    {
        QUtils::WorkUnit next(QUtils::WorkUnit::newPass(), 0);
        RefusingSampler refusing(2.0f);
        QuonContext c = at(Vector(0.4f, 0, 0), up);
        IrradianceColor both = map->lookup(&c, &refusing, 0.0f, nullptr, 0);
        EXPECT_GT(both.r, 0.0f);
    }
    EXPECT_EQ(xs(), (std::vector<float>{0.25f, 0.5f}));
    // Outside units, samples join the map at once, after those of the units.
    QuonContext d = at(Vector(9.0f, 0, 0), up);
    map->lookup(&d, &sampler, 0.0f, nullptr, 0);
    EXPECT_EQ(xs(), (std::vector<float>{0.25f, 0.5f, 9.0f}));
    EXPECT_EQ(map->computedSamples(), 3);
}

TEST(CoreIrradianceMap, WithoutContextOrSamplerAnswersBlackAndANonPositiveRadiusComputes) {
    MapHolder map;
    CountingSampler sampler(1.0f);
    QuonContext c = at(Vector(1, 2, 3), Vector(0, 0, 1));
    IrradianceColor none = map->lookup(nullptr, &sampler, 0.0f, nullptr, 0);
    IrradianceColor noSampler = map->lookup(&c, nullptr, 0.0f, nullptr, 0);
    EXPECT_EQ(none.r + none.g + none.b, 0.0f);
    EXPECT_EQ(noSampler.r + noSampler.g + noSampler.b, 0.0f);
    EXPECT_EQ(sampler.calls, 0);
    for (float r : {0.0f, -1.0f, NAN}) {
        CountingSampler point(r);
        IrradianceColor got = map->lookup(&c, &point, 0.0f, nullptr, 0);
        EXPECT_EQ(point.calls, 1) << r;
        EXPECT_FLOAT_EQ(got.r, colourOf(Vector(1, 2, 3)).x) << r;
    }
}

TEST(CoreIrradianceMap, SamplesKeepArrivingAfterBuildAndLoadedSamplesAreFound) {
    qktest::TempDir dir;
    std::string file = dir.path() + "/map.qnmap";
    {
        MapHolder map;
        setNeighbours(map.map, 1, 1);
        map->build(kIrradianceBuildAll);
        IrradianceSample s = sampleAt(Vector(3, 0, 0), Vector(0, 0, 1), Vector(1, 0.5f, 0.25f));
        map->addSample(&s);
        RefusingSampler none(1.0f);
        QuonContext c = at(Vector(3.2f, 0, 0), Vector(0, 0, 1));
        IrradianceColor got = map->lookup(&c, &none, 0.0f, nullptr, 0);
        EXPECT_FLOAT_EQ(got.g, 0.5f);
        ASSERT_EQ(map->save(file.c_str()), 0);
    }
    MapHolder loaded;
    setNeighbours(loaded.map, 1, 1);
    RefusingSampler none(1.0f);
    QuonContext c = at(Vector(2.9f, 0, 0), Vector(0, 0, 1));
    ASSERT_EQ(loaded->load(file.c_str(), 1, 0.0f), 0);
    IrradianceColor got = loaded->lookup(&c, &none, 0.0f, nullptr, 0);
    EXPECT_FLOAT_EQ(got.r, 1.0f);
    EXPECT_FLOAT_EQ(got.b, 0.25f);
}

// Its computeSample looks the same map up again (at a point of its own) before answering,
// as a sampler that traces rays into a scene with the same material does.
class ReenteringSampler final : public QUtils::IrradianceSampler {
public:
    ReenteringSampler(IrradianceMap* m, float r, int d) : map(m), radius(r), depth(d) {}
    Vector& computeSample(Vector& color, QuonContext* context, float,
                          IrradianceSample* s) override {
        ++calls;
        Vector p = context->hitPoint();
        color = colourOf(p);
        if (depth > 0) {
            ReenteringSampler inner(map, radius, depth - 1);
            QuonContext elsewhere = at(p + Vector(10.0f * radius, 0, 0), context->normal());
            IrradianceColor c = map->lookup(&elsewhere, &inner, 0.0f, nullptr, 0);
            color = color + Vector(c.r, c.g, c.b) * 0.5f;
            calls += inner.calls;
        }
        s->color = packRGBE(color.x, color.y, color.z);
        return color;
    }
    float getRadius() override { return radius; }
    IrradianceMap* map;
    float radius;
    int depth;
    int calls = 0;
};

template <class F> void withinSeconds(int seconds, F f) {
    auto done = std::async(std::launch::async, f);
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << "still running after " << seconds << " s (deadlock?)";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    done.get();
}

TEST(CoreIrradianceMap, ComputeSampleMayLookTheSameMapUpAgain) {
    MapHolder map;
    setNeighbours(map.map, 4, 1);
    withinSeconds(5, [&] {
        ReenteringSampler sampler(map.map, 1.0f, 3);
        QuonContext c = at(Vector(0, 0, 0), Vector(0, 0, 1));
        map->lookup(&c, &sampler, 0.0f, nullptr, 0);
        EXPECT_EQ(sampler.calls, 4);
        // From several threads at once, each re-entering.
        ThreadTeam(4).run(4, [&](size_t t) {
            ReenteringSampler s(map.map, 1.0f, 2);
            QuonContext q = at(Vector(0, 100.0f * float(t + 1), 0), Vector(0, 0, 1));
            map->lookup(&q, &s, 0.0f, nullptr, 0);
        });
    });
    EXPECT_EQ(map->computedSamples(), 4 + 4 * 3);
}

// Looks up a fixed list of points far apart from each other, each several times, in an order
// that depends on the threads; answers what each lookup gave and the map's distinct samples.
struct ThreadedRun {
    std::vector<IrradianceColor> values;
    std::vector<std::vector<float>> samples;
    size_t stored = 0;
};

ThreadedRun runLookups(int threads) {
    MapHolder map;
    setNeighbours(map.map, threads, 1);
    std::vector<Vector> points;
    for (int c = 0; c < 256; ++c)
        points.push_back(Vector(10.0f * float(c % 16), 10.0f * float(c / 16), 0.5f * float(c % 3)));
    constexpr size_t rounds = 4;
    ThreadedRun run;
    run.values.assign(points.size() * rounds, IrradianceColor{0, 0, 0});
    // Chunks of one lookup: neighbouring lookups of one point run at once on different threads.
    ThreadTeam team(static_cast<unsigned>(threads));
    team.parallelFor(run.values.size(), 1, [&] {
        return [&, sampler = std::make_unique<CountingSampler>(1.0f)](size_t i, size_t) {
            QuonContext c = at(points[i / rounds], Vector(0, 0, 1));
            run.values[i] = map->lookup(&c, sampler.get(), 0.0f, nullptr, 0);
        };
    });
    struct Collect final : IrradianceSampleCallback {
        std::vector<std::vector<float>>* out;
        int visit(IrradianceSample* s) override {
            out->push_back({s->position[0], s->position[1], s->position[2],
                            static_cast<float>(rgbeWord(s->color))});
            return 1;
        }
    } collect;
    collect.out = &run.samples;
    map->enumerate(0, &collect);
    run.stored = run.samples.size();
    std::sort(run.samples.begin(), run.samples.end());
    run.samples.erase(std::unique(run.samples.begin(), run.samples.end()), run.samples.end());
    return run;
}

TEST(CoreIrradianceMap, EightThreadsGiveWhatOneThreadGivesUpToTheOrderOfSamples) {
    ThreadedRun one, eight;
    withinSeconds(20, [&] {
        one = runLookups(1);
        eight = runLookups(8);
    });
    // One thread computes each point once; eight may compute a point twice when two of its
    // lookups race, which changes neither the samples' set nor any answer.
    EXPECT_EQ(one.stored, 256u);
    EXPECT_EQ(one.samples.size(), 256u);
    EXPECT_EQ(eight.samples, one.samples);
    ASSERT_EQ(one.values.size(), eight.values.size());
    for (size_t i = 0; i < one.values.size(); ++i)
        EXPECT_EQ(std::memcmp(&one.values[i], &eight.values[i], sizeof one.values[i]), 0) << i;
}

} // namespace

namespace {

// Answers colourOf and allocates nothing, so that only the map's own allocations can fail.
class PlainSampler final : public QUtils::IrradianceSampler {
public:
    Vector& computeSample(Vector& color, QuonContext*, float, IrradianceSample* s) override {
        color = colourOf(Vector(s->position[0], s->position[1], s->position[2]));
        return color;
    }
    float getRadius() override { return 0.01f; }
};

// Memory that runs out while a lookup keeps its new sample: the lookup still answers the colour
// it computed, and nothing is thrown at the shader that asked.
TEST(CoreIrradianceMap, ALookupWithoutMemoryForItsSampleStillAnswers) {
    if (!qktest::memoryLimitsWork())
        GTEST_SKIP() << "sanitizers cannot run under an address-space limit";
    MapHolder map;
    setNeighbours(map.map, 1, 1);
    // With the first lookup's own sample three full blocks: the next sample needs a new one.
    for (int i = 0; i < 59999; ++i) {
        const IrradianceSample s =
            sampleAt(Vector(float(i), 0, 0), Vector(0, 0, 1), Vector(1, 1, 1));
        map->addSample(&s);
    }
    PlainSampler sampler;
    QuonContext first = at(Vector(0.5f, 0.5f, 0), Vector(0, 0, 1));
    map->lookup(&first, &sampler, 0.0f, nullptr, 0); // the grid is made before the limit
    EXPECT_UNDER_MEMORY_LIMIT(size_t{1} << 20, [&] {
        int wrong = 0;
        for (int q = 0; q < 50; ++q) {
            const Vector p(0.5f + float(q), 100.0f, 0);
            QuonContext c = at(p, Vector(0, 0, 1));
            const IrradianceColor got = map->lookup(&c, &sampler, 0.0f, nullptr, 0);
            const Vector want = colourOf(p);
            wrong += !(got.r == want.x && got.g == want.y && got.b == want.z);
        }
        if (wrong)
            std::fprintf(stderr, "%d lookups answered another colour\n", wrong);
        return wrong == 0 ? 0 : 1;
    });
}

} // namespace
