/*
 * Runs one render of the registered nodes through the renderer-object call sequence and fills one
 * hit buffer per frame. render() resets the core's sequence, frame and ray-server data, makes one
 * Prepared entry per distinct object (shared by every node that refers to it) and one Placed entry
 * per node, then for each frame compiles the instances' geometry and calls shootRays. shootRays
 * deals rows to worker threads through an atomic counter, and each pixel's sample is written only
 * by the thread that took its row. cameraRay depends only on the settings, so a pixel's ray is the
 * same whichever thread shoots it.
 */
#include "platform/qrender/RenderDriver.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/host/INode.h"
#include "platform/qrender/QRenderInstance.h"
#include "platform/qrender/QRenderObject.h"
#include "platform/qrender/Shadeable.h"
#include "platform/quon/QuonContext.h"

namespace QUtils {

namespace {

// Compares bit patterns, not values: 0.0 and -0.0 differ, and a NaN equals a NaN with the same
// bits, which is what an exact comparison of two renders needs.
bool sameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool sameVector(const Vector& a, const Vector& b) {
    return sameFloat(a.x, b.x) && sameFloat(a.y, b.y) && sameFloat(a.z, b.z);
}

// init receives the address of state, so entries live behind unique_ptr and keep their address
// when the vector grows.
struct Prepared {
    Object* object = nullptr;
    QRenderObject* renderObject = nullptr;
    ObjectState state;
};

// owner records which renderer object made the instance, so deleteRenderInstance goes back to that
// same object.
struct Placed {
    Prepared* owner = nullptr;
    QRenderInstance* instance = nullptr;
};

} // namespace

bool HitSample::sameBits(const HitSample& o) const {
    return hit == o.hit && std::memcmp(&distance, &o.distance, sizeof distance) == 0 &&
           sameFloat(u, o.u) && sameFloat(v, o.v) && typeCode == o.typeCode &&
           sameVector(point, o.point) && sameVector(geometricNormal, o.geometricNormal) &&
           sameVector(shadingNormal, o.shadingNormal) && faceIndex == o.faceIndex &&
           sameVector(barycentric, o.barycentric) && sameFloat(w, o.w) &&
           sameVector(color, o.color) && sameFloat(alpha, o.alpha);
}

RenderDriver::RenderDriver(const RenderSettings& settings) : settings_(settings) {}

RenderDriver::~RenderDriver() = default;

void RenderDriver::addNode(INode* node) {
    if (node)
        nodes_.push_back(node);
}

RayHitRecord RenderDriver::cameraRay(int x, int y) const {
    // A width or height of zero or less counts as 1, so the divisions below stay defined.
    int w = settings_.width > 0 ? settings_.width : 1;
    int h = settings_.height > 0 ? settings_.height : 1;
    float scale = 2.0f * std::tan(0.5f * settings_.fieldOfView);
    float sx = ((static_cast<float>(x) + 0.5f) / static_cast<float>(w) - 0.5f) * scale;
    // Rows count downwards, so row 0 gets the largest sy; the h / w factor keeps pixels square.
    // For a 64 by 32 grid the vertical span is half the horizontal one.
    float sy = (0.5f - (static_cast<float>(y) + 0.5f) / static_cast<float>(h)) * scale *
               static_cast<float>(h) / static_cast<float>(w);
    const Transform& c = settings_.cameraToWorld;
    RayHitRecord ray;
    float time = 0.0f;
    if (settings_.motionBlur) {
        // A fixed low-discrepancy sequence over the pixels, so renders repeat exactly.
        double f = std::fmod(0.6180339887498949 * (y * w + x + 1), 1.0);
        time = static_cast<float>(f);
    }
    // The direction goes through the pixel on the plane z = -1 in camera space. With width 32 and
    // a field of view of 0.7853982, scale is about 0.828, and pixel x = 0 gets sx of about -0.401.
    ray.setRay(c.point(Vector(0, 0, 0)), c.vector(Vector(sx, sy, -1.0f)), 0.0, 1e18, time);
    return ray;
}

void RenderDriver::shootRays(std::vector<HitSample>& out) {
    int w = settings_.width, h = settings_.height;
    // Samples start as defaults, so a miss leaves hit 0 and zero fields. A grid with a side of
    // zero or less gives an empty buffer, and no rays are shot.
    out.assign(static_cast<size_t>(w > 0 && h > 0 ? w * h : 0), HitSample());
    if (out.empty())
        return;
    RayServer& server = core_.getRayServer();
    std::atomic<int> nextRow{0};
    auto worker = [&](int thread) {
        for (;;) {
            // fetch_add hands each row to exactly one thread, and a thread that finishes early
            // takes the next free row.
            int y = nextRow.fetch_add(1);
            if (y >= h)
                return;
            for (int x = 0; x < w; ++x) {
                // A fresh context per pixel, so nothing from the previous pixel's shading carries
                // over.
                QuonContext ctx;
                ctx.core = &core_;
                ctx.threadIndex = thread;
                ctx.ray = cameraRay(x, y);
                HitSample& s = out[static_cast<size_t>(y * w + x)];
                RayServer::RayScope scope(server, thread);
                // A miss keeps the default sample.
                if (!server.traceRay(ctx.ray, thread))
                    continue;
                GenericPrimitive* prim = ctx.ray.hitPrimitive;
                s.hit = 1;
                s.distance = ctx.ray.bestDistance;
                s.u = ctx.ray.hitU;
                s.v = ctx.ray.hitV;
                s.typeCode = prim->getTypeCode();
                s.point = ctx.ray.hitPoint();
                s.geometricNormal = prim->getGeometricNormal(ctx.ray);
                s.shadingNormal = prim->getShadingNormal(ctx.ray);
                // The shade record is seeded with the hit before the primitive fills in the rest
                // (face, barycentric, w, shadeable).
                ctx.shade.point = s.point;
                ctx.shade.geometricNormal = s.geometricNormal;
                ctx.shade.shadingNormal = s.shadingNormal;
                ctx.shade.distance = ctx.ray.bestDistance;
                prim->fillShadeRecord(ctx.ray, ctx.shade);
                s.faceIndex = ctx.shade.faceIndex;
                s.barycentric = ctx.shade.barycentric;
                s.w = ctx.shade.w;
                // Colour and alpha are set only when the record has a Shadeable and shadeHit
                // answers true; otherwise they stay zero.
                if (ctx.shade.shadeable && ctx.shade.shadeable->shadeHit(ctx)) {
                    s.color = ctx.result.color;
                    s.alpha = ctx.result.alpha;
                }
            }
        }
    };
    // With one thread the work runs on the calling thread and no thread is started.
    int threads = settings_.threads > 0 ? settings_.threads : 1;
    if (threads == 1) {
        worker(0);
        return;
    }
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(worker, t);
    for (auto& t : pool)
        t.join();
}

int RenderDriver::render() {
    // The previous render's buffers and compile count are dropped, so frameCount and compiled
    // describe this render only.
    hits_.clear();
    compiled_ = 0;
    QuonSequenceData& seq = core_.getSequenceData();
    seq.numThreads = settings_.threads > 0 ? settings_.threads : 1;
    seq.motionBlurOn = settings_.motionBlur;
    seq.geometrySamples = settings_.geometrySamples;
    seq.motionBlurDuration = settings_.motionBlurDuration;
    seq.motionBlurIntervalEnd = settings_.motionBlurIntervalEnd;
    QuonFrameData& frame = core_.getFrameData();
    frame.cameraToWorld = settings_.cameraToWorld;
    frame.worldToCamera = settings_.cameraToWorld.inverse();
    frame.fieldOfView = settings_.fieldOfView;
    frame.imageWidth = settings_.width;
    frame.imageHeight = settings_.height;
    frame.pixelAspect = 1.0f;
    RayServer& server = core_.getRayServer();
    // The ray server is emptied and reset before any geometry of this render is compiled.
    server.clear();
    server.resetIds();
    server.setMemoryLimit(settings_.memoryLimit);
    core_.getRenderLog().clear();

    // The render begins at the first frame's time, or 0 when there are no frames. Objects and
    // instances then still get their begin and end calls, but no frame runs.
    TimeValue start = settings_.frames.empty() ? 0 : settings_.frames.front();
    frame.frameTime = start;
    frame.intervalStart = frame.intervalEnd = start;

    // Render begin: one renderer object per distinct object, then an instance per node.
    std::vector<std::unique_ptr<Prepared>> objects;
    std::vector<Placed> instances;
    for (INode* node : nodes_) {
        Object* object = node->GetObjectRef();
        if (!object)
            continue;
        Prepared* owner = nullptr;
        // Linear search: nodes that share an Object share one Prepared entry and its renderer
        // object.
        for (auto& p : objects)
            if (p->object == object)
                owner = p.get();
        if (!owner) {
            auto* ro = static_cast<QRenderObject*>(object->GetInterface(QRENDER_OBJECT_INTERFACE));
            // An object without the interface is not recorded, so each later node with that object
            // asks again and is skipped too.
            if (!ro)
                continue;
            auto p = std::make_unique<Prepared>();
            p->object = object;
            p->renderObject = ro;
            try {
                p->state = node->EvalWorldState(start);
            } catch (...) {
                p->state = ObjectState(object);
            }
            ro->init(&p->state, node, &core_);
            ro->renderBegin(start, &core_);
            owner = p.get();
            objects.push_back(std::move(p));
        }
        QRenderInstance* inst = owner->renderObject->newRenderInstance(node, &core_, 0);
        // A node whose instance cannot be made is skipped. Its object's entry, if just made, stays
        // and still gets every frame and end call.
        if (!inst)
            continue;
        inst->renderBegin(start, &core_);
        instances.push_back({owner, inst});
    }

    int ticksPerFrame = GetTicksPerFrame();
    for (TimeValue t : settings_.frames) {
        frame.frameTime = t;
        if (settings_.motionBlur) {
            // The shutter is d ticks long and placed by motionBlurIntervalEnd. With a duration of
            // 0.5, an end of 0 gives [t, t + half a frame], and an end of 1 gives [t - half a
            // frame, t].
            double d = static_cast<double>(ticksPerFrame) * settings_.motionBlurDuration;
            frame.intervalStart = t - d * settings_.motionBlurIntervalEnd;
            frame.intervalEnd = frame.intervalStart + d;
        } else {
            frame.intervalStart = frame.intervalEnd = t;
        }
        for (auto& p : objects)
            p->renderObject->frameBegin(t, &core_);
        for (auto& i : instances)
            i.instance->frameBegin(t, &core_);
        for (auto& i : instances)
            compiled_ += i.instance->compileGeometry(&core_);
        hits_.emplace_back();
        shootRays(hits_.back());
        // Called before server.clear, so the frame's primitives can still be traced.
        if (afterRays)
            afterRays(hits_.size() - 1);
        server.clear();
        for (auto& i : instances)
            i.instance->frameEnd(&core_);
        for (auto& p : objects)
            p->renderObject->frameEnd(&core_);
    }

    // Cleared once more here, which also covers a render with no frames.
    server.clear();
    for (auto& i : instances)
        i.instance->renderEnd(&core_);
    for (auto& p : objects)
        p->renderObject->renderEnd(&core_);
    // Instances are deleted only after every renderEnd, each through the renderer object that made
    // it. Interfaces are released last.
    for (auto& i : instances)
        i.owner->renderObject->deleteRenderInstance(i.instance);
    for (auto& p : objects)
        p->object->ReleaseInterface(QRENDER_OBJECT_INTERFACE, p->renderObject);
    return static_cast<int>(instances.size());
}

} // namespace QUtils
