// Full redraw of a map of n samples (one hexagon of six flat triangles each) as the viewer
// paints it, reported against the limit of the same OpenGL context: the same triangles,
// precomputed, drawn with one call from vertex arrays. vs_vertex_arrays is the redraw's
// time divided by that limit's.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "irradiance/IrradianceMap.h"
#include "viewer/SampleDrawing.h"
#include "viewer/ViewNavigation.h"
#include "viewer/offscreen/OffscreenSurface.h"

namespace {

using lumascope::GLColor;
using QUtils::Vector3;

// Size of the offscreen surface and of the painter's bitmap; Scene uses both values for each.
constexpr int kWidth = 640;
constexpr int kHeight = 400;

// Samples on a sphere of radius 10, facing out, with colours, sized to touch their neighbours.
IrradianceMap* makeMap(int n) {
    IrradianceMap* map = QUtils::newDefaultIrradianceMap();
    std::mt19937 rng(7);
    std::normal_distribution<float> g;
    // The surface of the radius-10 sphere is shared out over n samples. For n = 100000 that is
    // about 0.0126 each, which gives the radius on the next line as about 0.314.
    float area = 4 * 3.14159f * 100 / float(n);
    float radius = 25.0f * area; // corner distance 0.2 sqrt(radius) ~ sqrt(area)
    for (int i = 0; i < n; ++i) {
        // Normalising three independent normal draws gives a direction spread evenly over the
        // sphere.
        Vector3 d = QUtils::normalize(Vector3{g(rng), g(rng), g(rng)});
        // Value-initialisation zeroes every field that the lines below leave unset.
        IrradianceSample s{};
        s.position[0] = 10 * d.x;
        s.position[1] = 10 * d.y;
        s.position[2] = 10 * d.z;
        s.normal[0] = d.x;
        s.normal[1] = d.y;
        s.normal[2] = d.z;
        s.radius = radius;
        s.color = packRGBE(0.5f + 0.5f * d.x, 0.5f + 0.5f * d.y, 0.5f + 0.5f * d.z);
        map->addSample(&s);
    }
    return map;
}

// The viewer's hexagons as flat arrays.
struct TriangleArrays : IrradianceSampleCallback {
    std::vector<float> vertices;
    std::vector<float> colours;
    int visit(IrradianceSample* s) override {
        Vector3 p{s->position[0], s->position[1], s->position[2]};
        Vector3 t1, t2;
        lumascope::sampleTangentFrame(Vector3{s->normal[0], s->normal[1], s->normal[2]}, t1, t2);
        float size = lumascope::hexagonSize(s->radius);
        GLColor c = lumascope::sampleColor(*s);
        auto put = [&](const Vector3& v) {
            vertices.insert(vertices.end(), {v.x, v.y, v.z});
            colours.insert(colours.end(), {c.r, c.g, c.b});
        };
        // A fan around the centre p. Corners i and i+1 lie 60 degrees apart in the tangent plane
        // at distance size, so the six triangles close into a hexagon.
        for (int i = 0; i < 6; ++i) {
            double a = i * 6.283185307179586 / 6, b = (i + 1) * 6.283185307179586 / 6;
            put(p);
            put(p + size * (float(std::cos(a)) * t1 + float(std::sin(a)) * t2));
            put(p + size * (float(std::cos(b)) * t1 + float(std::sin(b)) * t2));
        }
        return 1;
    }
};

// The surface is declared before the painter, so it already exists when the constructor binds the
// painter's bitmap to it. The map is deleted along with the scene.
struct Scene {
    lumascope::OffscreenSurface surface{kWidth, kHeight};
    lumascope::GLPainter painter;
    QUtils::PinholeCamera camera;
    IrradianceMap* map;

    explicit Scene(int n) : map(makeMap(n)) {
        painter.initBitmap(&surface, kWidth, kHeight);
        painter.setClearColor(0.25f, 0.25f, 0.25f);
        lumascope::ViewPose pose;
        // The eye is about 33.5 units from the sphere's centre, so the far distance of 200 keeps
        // the whole sphere of radius 10 in range.
        pose.eye = Vector3{0, -30, 15};
        lumascope::CameraFrame f = lumascope::frameFromPose(pose);
        camera.setFrame(f.position, f.direction, f.up, f.right);
        painter.setCamera(&camera);
        painter.setFarDistance(200);
    }
    ~Scene() { QUtils::deleteDefaultIrradianceMap(map); }
};

// Returns the median of the runs. After sorting, 5 runs take index 2 and 3 runs take index 1, so
// one slow run does not move the result.
double secondsOf(const std::function<void()>& f, int runs) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        f();
        t.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void BM_FullRedraw(benchmark::State& state) {
    const int n = int(state.range(0));
    Scene scene(n);
    double limit;
    {
        TriangleArrays arrays;
        scene.map->enumerate(0, &arrays);
        auto drawArrays = [&] {
            scene.painter.beginFrame();
            glDisable(GL_LIGHTING);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, arrays.vertices.data());
            glColorPointer(3, GL_FLOAT, 0, arrays.colours.data());
            // The count is 18 vertices per sample, so 1.8 million for n = 100000.
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(arrays.vertices.size() / 3));
            glDisableClientState(GL_COLOR_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
            scene.painter.endFrame();
        };
        // The first draw is untimed, so the arrays are resident and the context is ready before
        // the five timed draws.
        drawArrays();
        limit = secondsOf(drawArrays, 5);
    }
    // The harness times the loop below. The reported redraw_ms comes instead from three further
    // paints timed by secondsOf, so it is a median that can be set directly against the limit.
    lumascope::MapPainter painter(scene.painter);
    for (auto _ : state)
        painter.paint(scene.map);
    double perFrame = 0;
    {
        perFrame = secondsOf([&] { painter.paint(scene.map); }, 3);
    }
    state.counters["triangles"] = 6.0 * n;
    state.counters["vertex_array_ms"] = limit * 1e3;
    state.counters["redraw_ms"] = perFrame * 1e3;
    // A value of 1.0 means the viewer's redraw matches a single vertex-array draw of the same
    // triangles.
    state.counters["vs_vertex_arrays"] = perFrame / limit;
}
BENCHMARK(BM_FullRedraw)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
