// Hairs of 8 knots with their cross-section frames, generated on one core with the fur's
// default parameters and no maps. Counters: "ns_per_hair"; "hairs_per_s" (goal: at least a
// million); "ratio" = time / the floor, the eleven platform sine calls a hair's two streams
// make (seeding steps and draws) on arguments of the same size, each call free to overlap the
// next. BM_HairStreams runs the two streams alone as a hair draws from them, where every sine
// call waits for the one before (the recurrence requires it); its "ratio" is against the same
// floor, and the generation's "ratio_to_streams" is against it.
#include <chrono>
#include <cmath>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "plugins/fur/HairGeneration.h"
#include "plugins/fur/HairRandomStream.h"
#include "plugins/fur/HairSine.h"

namespace {

using QUtils::Vector;
using Clock = std::chrono::steady_clock;

constexpr int kHairsPerRound = 4096;
constexpr int kSinesPerHair = 11;
double g_floorNs = 0.0;
double g_streamsNs = 0.0;

class NoMaps : public HairMapper {
public:
    float mapLength(int, const Vector&, const Vector&, const Vector&) override { return 1.0f; }
    Vector mapDirection(int, const Vector&, const Vector&, const Vector& n,
                        const Vector*) override {
        return n;
    }
    Vector mapInitialDirection(int, const Vector&, const Vector&, const Vector& n,
                               const Vector*) override {
        return n;
    }
    float mapBend(int, const Vector&, const Vector&, const Vector&) override { return 1.0f; }
    float mapGravity(int, const Vector&, const Vector&, const Vector&) override { return 1.0f; }
    float mapDensity(int, const Vector&, const Vector&, const Vector&) override { return 1.0f; }
    float mapThickness(int, const Vector&, const Vector&, const Vector&) override { return 1.0f; }
};

class Defaults : public QUtils::HairGenerator {
public:
    int getNumSides() override { return 4; }
    int getNumKnots() override { return 8; }
    void getSideDirections(float*& c, float*& s) override { c = s = nullptr; }
    float getThickness() override { return 0.2f; }
    Vector getGravity() override { return Vector(0.0f, 0.0f, -3.0f); }
    float getLength() override { return 15.0f; }
    float getBend() override { return 1.0f; }
    float getLengthVar() override { return 0.2f; }
    float getDirectionVar() override { return 0.2f; }
    float getThicknessVar() override { return 0.2f; }
    float getGravityVar() override { return 0.2f; }
    int getFlatNormals() override { return 1; }
    int generateHair(int face, int hair, const Vector v[3], const Vector n[3], Vector* knots,
                     Vector* fa, Vector* fb) override {
        return QUtils::generateHair(*this, maps_, face, hair, v, n, knots, fa, fb);
    }
    Vector hairRootBarycentric(int face, int hair) override {
        return QUtils::hairRootBarycentric(face, hair);
    }

private:
    NoMaps maps_;
};

void BM_HairSineFloor(benchmark::State& state) {
    // Arguments spread like the stream's: up to 2^47 in size, of both signs.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    double sum = 0.0;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kHairsPerRound * kSinesPerHair; ++i) {
            x = x * 0x5DEECE66Dull + 0xB;
            sum += QUtils::hairStreamSine(double(int64_t(x) >> 16));
        }
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    benchmark::DoNotOptimize(sum);
    g_floorNs = total * 1e9 / (double(state.iterations()) * kHairsPerRound);
    state.counters["ns_per_hair"] = g_floorNs;
}

void BM_HairStreams(benchmark::State& state) {
    // The steps in the order the generation takes them: both seedings, then the root's draws
    // alternating with the hair stream's first, then the hair stream's other six.
    double sum = 0.0;
    int face = 0;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int h = 0; h < kHairsPerRound; ++h) {
            QUtils::HairRandomStream roots(QUtils::hairRootSeed(face, h));
            QUtils::HairRandomStream hairs(QUtils::hairStreamSeed(face, h));
            sum += roots.draw();
            sum += hairs.draw();
            sum += roots.draw();
            for (int i = 0; i < kSinesPerHair - 5; ++i)
                sum += hairs.draw();
        }
        total += std::chrono::duration<double>(Clock::now() - start).count();
        ++face;
    }
    benchmark::DoNotOptimize(sum);
    g_streamsNs = total * 1e9 / (double(state.iterations()) * kHairsPerRound);
    state.counters["ns_per_hair"] = g_streamsNs;
    if (g_floorNs > 0.0)
        state.counters["ratio"] = g_streamsNs / g_floorNs;
}

void BM_GenerateHair(benchmark::State& state) {
    Defaults gen;
    const Vector v[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    const Vector n[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    Vector knots[8], fa[8], fb[8];
    int made = 0;
    int face = 0;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int h = 0; h < kHairsPerRound; ++h)
            made += gen.generateHair(face, h, v, n, knots, fa, fb);
        total += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(knots);
        ++face;
    }
    benchmark::DoNotOptimize(made);
    const double ns = total * 1e9 / (double(state.iterations()) * kHairsPerRound);
    state.counters["ns_per_hair"] = ns;
    state.counters["hairs_per_s"] = 1e9 / ns;
    if (g_floorNs > 0.0)
        state.counters["ratio"] = ns / g_floorNs;
    if (g_streamsNs > 0.0)
        state.counters["ratio_to_streams"] = ns / g_streamsNs;
}

} // namespace

BENCHMARK(BM_HairSineFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HairStreams)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenerateHair)->Unit(benchmark::kMicrosecond);
