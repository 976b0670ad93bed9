// Hairs of 8 knots with their cross-section frames, generated on one core with the fur's
// default parameters and no maps. Counters: "ns_per_hair"; "hairs_per_s" (goal: at least a
// million); "ratio" = time / the floor, the eleven platform sine calls a hair's two streams
// make (seeding steps and draws) on arguments of the same size, each call free to overlap the
// next ("floor_ns_per_hair"; every round of hairs is timed in turn with a round of the floor,
// so that a machine slower for a while slows both alike; BM_HairSineFloor times the floor
// alone). BM_HairStreams runs the two streams alone as a hair draws from them, where every
// sine call waits for the one before (the recurrence requires it); the generations'
// "ratio_to_streams" is their ratio over its ratio. BM_GenerateHair makes one hair a call, as
// a caller that wants a single hair does; BM_GenerateHairs makes them a batch a call, as the
// fur faces' loops do (goal: "ratio" at most 1.3), where one hair's frame chain runs under the
// next one's sine calls. BM_GenerateHairsAtTwoTimes makes each hair at both times of a moving
// face (two hairs' arithmetic from one hair's draws), as the moving faces' loops do.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "plugins/fur/hair/HairGeneration.h"
#include "plugins/fur/hair/HairRandomStream.h"
#include "plugins/fur/hair/HairSine.h"

namespace {

using QUtils::Vector;
using Clock = std::chrono::steady_clock;

constexpr int kHairsPerRound = 4096;
constexpr int kSinesPerHair = 11;
// The streams' ratio to the floor, for the generations' ratio to the streams.
double g_streamsRatio = 0.0;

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

    int generateHairs(int face, int first, int count, const Vector v[3], const Vector n[3],
                      Vector* knots, Vector* fa, Vector* fb, bool* exists) override {
        return QUtils::generateHairs(*this, maps_, face, first, count, v, n, knots, fa, fb, exists);
    }

    int generateHairsAtTwoTimes(int face, int first, int count, const QUtils::HairTime& t0,
                                const QUtils::HairTime& t1, bool* exists) override {
        return QUtils::generateHairsAtTwoTimes(*this, maps_, face, first, count, t0, t1, exists);
    }

private:
    NoMaps maps_;
};

// The floor's sine calls, a round (one round of hairs' worth) at a time.
class SineFloor {
public:
    // Seconds of one round.
    double round() {
        const auto start = Clock::now();
        for (int i = 0; i < kHairsPerRound * kSinesPerHair; ++i) {
            // Arguments spread like the stream's: up to 2^47 in size, of both signs.
            x_ = x_ * 0x5DEECE66Dull + 0xB;
            sum_ += QUtils::hairStreamSine(double(int64_t(x_) >> 16));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(sum_);
        total_ += seconds;
        return seconds;
    }
    double total() const { return total_; }

private:
    uint64_t x_ = 0x9E3779B97F4A7C15ull;
    double sum_ = 0.0;
    double total_ = 0.0;
};

// Times round(face) for face 0, 1, ... (a round of hairs each), every one in turn with a round
// of the floor (so that a machine slower for a while slows both alike), and sets the counters:
// against the floor, and with `perSecond` hairs a second. Answers the ratio.
template <class Round>
double timeAgainstFloor(benchmark::State& state, bool perSecond, Round round) {
    SineFloor floor;
    double total = 0.0;
    int face = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        round(face++);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        floor.round();
    }
    const double hairs = double(state.iterations()) * kHairsPerRound;
    const double ns = total * 1e9 / hairs;
    state.counters["ns_per_hair"] = ns;
    if (perSecond)
        state.counters["hairs_per_s"] = 1e9 / ns;
    state.counters["floor_ns_per_hair"] = floor.total() * 1e9 / hairs;
    const double ratio = total / floor.total();
    state.counters["ratio"] = ratio;
    if (g_streamsRatio > 0.0)
        state.counters["ratio_to_streams"] = ratio / g_streamsRatio;
    return ratio;
}

void BM_HairSineFloor(benchmark::State& state) {
    SineFloor floor;
    for (auto _ : state)
        floor.round();
    state.counters["ns_per_hair"] =
        floor.total() * 1e9 / (double(state.iterations()) * kHairsPerRound);
}

void BM_HairStreams(benchmark::State& state) {
    // The steps in the order the generation takes them: both seedings, then the root's draws
    // alternating with the hair stream's first, then the hair stream's other six.
    double sum = 0.0;
    g_streamsRatio = 0.0;
    g_streamsRatio = timeAgainstFloor(state, false, [&](int face) {
        for (int h = 0; h < kHairsPerRound; ++h) {
            QUtils::HairRandomStream roots(QUtils::hairRootSeed(face, h));
            QUtils::HairRandomStream hairs(QUtils::hairStreamSeed(face, h));
            sum += roots.draw();
            sum += hairs.draw();
            sum += roots.draw();
            for (int i = 0; i < kSinesPerHair - 5; ++i)
                sum += hairs.draw();
        }
    });
    benchmark::DoNotOptimize(sum);
}

void BM_GenerateHair(benchmark::State& state) {
    Defaults gen;
    const Vector v[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    const Vector n[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    Vector knots[8], fa[8], fb[8];
    int made = 0;
    timeAgainstFloor(state, true, [&](int face) {
        for (int h = 0; h < kHairsPerRound; ++h)
            made += gen.generateHair(face, h, v, n, knots, fa, fb);
        benchmark::DoNotOptimize(knots);
    });
    benchmark::DoNotOptimize(made);
}

void BM_GenerateHairs(benchmark::State& state) {
    Defaults gen;
    const Vector v[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    const Vector n[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    // One batch's room, laid out as a face's loops lay it out.
    const int batch = QUtils::hairBatchSize(8);
    std::vector<Vector> room(static_cast<size_t>(QUtils::kHairBatchVectors));
    auto exists = std::make_unique<bool[]>(size_t(batch));
    Vector *knots = room.data(), *fa = knots + batch * 8, *fb = fa + batch * 8;
    int made = 0;
    timeAgainstFloor(state, true, [&](int face) {
        for (int h = 0, count = 0; h < kHairsPerRound; h += count) {
            count = kHairsPerRound - h < batch ? kHairsPerRound - h : batch;
            made += gen.generateHairs(face, h, count, v, n, knots, fa, fb, exists.get());
            benchmark::DoNotOptimize(knots);
        }
    });
    benchmark::DoNotOptimize(made);
}

void BM_GenerateHairsAtTwoTimes(benchmark::State& state) {
    Defaults gen;
    const Vector v0[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    const Vector v1[3] = {{1, 0, 0}, {11, 0, 0}, {1, 10, 0}};
    const Vector n[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    // Two batches' room, one a time, as a moving face's loops lay it out.
    const int batch = QUtils::hairBatchSize(8);
    std::vector<Vector> room(static_cast<size_t>(2 * QUtils::kHairBatchVectors));
    auto exists = std::make_unique<bool[]>(size_t(batch));
    Vector* at[2];
    for (int t = 0; t < 2; ++t)
        at[t] = room.data() + t * QUtils::kHairBatchVectors;
    const QUtils::HairTime t0{v0, n, at[0], at[0] + batch * 8, at[0] + batch * 16};
    const QUtils::HairTime t1{v1, n, at[1], at[1] + batch * 8, at[1] + batch * 16};
    int made = 0;
    timeAgainstFloor(state, true, [&](int face) {
        for (int h = 0, count = 0; h < kHairsPerRound; h += count) {
            count = kHairsPerRound - h < batch ? kHairsPerRound - h : batch;
            made += gen.generateHairsAtTwoTimes(face, h, count, t0, t1, exists.get());
            benchmark::DoNotOptimize(at);
        }
    });
    benchmark::DoNotOptimize(made);
}

} // namespace

BENCHMARK(BM_HairSineFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HairStreams)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenerateHair)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenerateHairs)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenerateHairsAtTwoTimes)->UseManualTime()->Unit(benchmark::kMicrosecond);
