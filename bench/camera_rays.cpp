// Camera rays with derivatives of the render-side physical camera (depth of field, six aperture
// blades, vignetting) over a 64 x 64 grid of pixels with varying lens samples, on one core.
// Counters: "ns_per_ray"; "rays_per_s"; "ratio" = time / the floor, the five bare lens
// evaluations that every ray with derivatives is made of, each pass of rays against a floor pass
// taken just before it (after one untimed pass of each): the medians over the passes, "_lo" and
// "_hi" the middle half of them.
#include "bench_passes.h"
#include "plugins/camera/LensModel.h"
#include "plugins/camera/RenderCamera.h"
#include "standins/quon/QuonCore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace QUtils;

// The camera's defaults with a wide aperture, blades and cubic distortion.
class BenchSource : public CameraSource {
public:
    int paramInt(int id, int) const override {
        switch (id) {
        case kCameraUseBlades:
        case kCameraExposure:
        case kCameraVignetting:
        case kCameraUseDof:
        case kCameraDistortionType:
            return 1;
        case kCameraBladesNumber:
            return 6;
        case kCameraSubdivs:
            return 6;
        default:
            return 0;
        }
    }
    float paramFloat(int id, int) const override {
        switch (id) {
        case kCameraFilmWidth:
            return 36.0f;
        case kCameraFocalLength:
            return 40.0f;
        case kCameraFNumber:
            return 2.0f;
        case kCameraZoomFactor:
        case kCameraVignettingAmount:
            return 1.0f;
        case kCameraDistortion:
            return 0.05f;
        case kCameraTargetDistance:
            return 20.0f;
        case kCameraShutterSpeed:
            return 200.0f;
        case kCameraISO:
            return 100.0f;
        default:
            return 0.0f;
        }
    }
    CameraColor paramColor(int, int) const override { return {1.0f, 1.0f, 1.0f}; }
    double masterScaleMetres() const override { return 1.0; }
    int frameRate() const override { return 30; }
    int ticksPerFrame() const override { return 160; }
    bool rendererExposureFlags(bool& e, bool& p) const override {
        e = false;
        p = true;
        return true;
    }
    bool toneOperatorPhysicalScale(int, float&) const override { return false; }
    void notifyRenderingChanged() override {}
};

constexpr int kGrid = 64;

// The floor: five bare lens evaluations a pixel over the grid; one pass's seconds.
class Floor {
public:
    Floor() : camera_(source_) {
        camera_.renderBegin(&core_);
        camera_.frameBegin(&core_);
        record_ = camera_.currentSample();
    }
    double pass() const {
        const Vector3 y(0.0f, 0.0f, 1.0f), z(0.0f, -1.0f, 0.0f);
        const auto start = Clock::now();
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j) {
                const double u1 = (i * 7 % kGrid) / double(kGrid),
                             u2 = (j * 5 % kGrid) / double(kGrid);
                CameraColor c{1.0f, 1.0f, 1.0f};
                for (int k = 0; k < 5; ++k)
                    benchmark::DoNotOptimize(lensRay(record_, 0.5 - (i + 0.1 * k) / kGrid,
                                                     (j - kGrid / 2.0) / kGrid, u1, u2, y, z, true,
                                                     nullptr, k == 0 ? &c : nullptr));
                benchmark::DoNotOptimize(c);
            }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    BenchSource source_;
    RenderCamera camera_;
    QuonCore core_;
    CameraTimeSample record_;
};

// Rays with derivatives for every pixel of the grid; one pass's seconds.
class Rays {
public:
    Rays() : camera_(source_) {
        core_.getFrameData().imageWidth = kGrid;
        core_.getFrameData().imageHeight = kGrid;
        camera_.renderBegin(&core_);
        camera_.frameBegin(&core_);
    }
    double pass() {
        int valid = 0;
        const auto start = Clock::now();
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j) {
                const float u1 = (i * 7 % kGrid) / float(kGrid),
                            u2 = (j * 5 % kGrid) / float(kGrid);
                CameraRay ray;
                CameraRayDerivatives d;
                CameraColor c{1.0f, 1.0f, 1.0f};
                double nearD, farD;
                valid += camera_.sampleRayWithDerivatives(i + 0.5, j + 0.5, 0.0, u1, u2, ray,
                                                          &nearD, &farD, d, &c);
                benchmark::DoNotOptimize(ray);
                benchmark::DoNotOptimize(d);
            }
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(valid);
        return t;
    }

private:
    BenchSource source_;
    RenderCamera camera_;
    QuonCore core_;
};

void BM_LensEvaluationFloor(benchmark::State& state) {
    const Floor floor;
    floor.pass();
    std::vector<double> ns;
    for (auto _ : state)
        ns.push_back(floor.pass() * 1e9 / (kGrid * kGrid));
    benchpasses::report(state, "ns_per_ray", benchpasses::quartilesOf(ns));
}

// Each pass of rays is set against a floor pass taken just before it on the same core.
void BM_RayWithDerivatives(benchmark::State& state) {
    const Floor floor;
    Rays rays;
    floor.pass();
    rays.pass();
    std::vector<double> ns, ratios;
    for (auto _ : state) {
        const double f = floor.pass();
        const double r = rays.pass();
        ns.push_back(r * 1e9 / (kGrid * kGrid));
        ratios.push_back(r / f);
        state.SetIterationTime(r);
    }
    const benchpasses::Spread perRay = benchpasses::quartilesOf(ns);
    benchpasses::report(state, "ns_per_ray", perRay);
    state.counters["rays_per_s"] = 1e9 / perRay.median;
    benchpasses::report(state, "ratio", benchpasses::quartilesOf(ratios));
}

} // namespace

BENCHMARK(BM_LensEvaluationFloor);
BENCHMARK(BM_RayWithDerivatives)->UseManualTime();
