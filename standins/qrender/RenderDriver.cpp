/*
 * Drives a whole render. render() resets the outputs and core data from the settings, begins one
 * renderer object per distinct scene object with an instance per node, and begins the nodes'
 * materials; it then renders each listed frame and ends everything in a fixed order. Each frame
 * sets its time interval and runs frame begin, then compiles geometry, and before the first
 * frame's rays it may run the irradiance pre-pass once. It then shoots one camera ray per pixel
 * into fresh hit and channel buffers, clears the ray server and runs frame end. Rows are shared
 * out to a thread team, and each pixel is shaded in its own RenderContext, seeded from frame, pass
 * and pixel index, so results do not depend on the thread count.
 */
#include "standins/qrender/RenderDriver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "common/TeamPool.h"
#include "common/ThreadTeam.h"
#include "standins/host/INode.h"
#include "standins/host/MtlBase.h"
#include "standins/qrender/QRenderInstance.h"
#include "standins/qrender/QRenderMtl.h"
#include "standins/qrender/QRenderObject.h"
#include "standins/qrender/RenderContext.h"
#include "standins/qrender/Shadeable.h"
#include "standins/quon/RenderChannelWriter.h"
#include "standins/quon/WorkUnit.h"

namespace QUtils {

namespace {

// Compares bit patterns rather than values: 0.0 and -0.0 differ, while a NaN equals an identical
// NaN.
bool sameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool sameVector(const Vector& a, const Vector& b) {
    return sameFloat(a.x, b.x) && sameFloat(a.y, b.y) && sameFloat(a.z, b.z);
}

// One renderer object per distinct host object, together with the world state it was initialised
// from. Held through unique_ptr, so the state's address passed to init survives growth of the
// vector.
struct Prepared {
    Object* object = nullptr;
    QRenderObject* renderObject = nullptr;
    ObjectState state;
};

// A node's instance and the prepared object that made it; that object also deletes the instance at
// render end.
struct Placed {
    Prepared* owner = nullptr;
    QRenderInstance* instance = nullptr;
};

struct PreparedMtl {
    Mtl* mtl = nullptr;
    QRenderMtl* face = nullptr;
};

// The seed of a pixel's random numbers: the same for every thread count.
uint32_t pixelSeed(int frame, int pass, int index) {
    // Frame, pass and pixel index are each scaled by their own constant and combined by xor, so
    // the same pixel in another pass or frame gets another sequence.
    return static_cast<uint32_t>(index) * 2654435761u ^ static_cast<uint32_t>(frame) * 40503u ^
           static_cast<uint32_t>(pass) * 0x68e31da4u;
}

// Runs row(thread, y) for every row y in 0 .. rows - 1, the rows handed out one at a time to
// the team's threads; `thread` is the slot of the thread that shoots the row. The rows are the
// work units of one pass, so that what they add to the light maps joins them in row order.
template <class Row> void forEachRow(ThreadTeam& team, int rows, const Row& row) {
    // Each call takes a fresh pass number, and each row opens a WorkUnit of that pass keyed by its
    // row index.
    const long long pass = WorkUnit::newPass();
    // A grain of 1 hands rows out one at a time. The outer lambda receives a thread slot and
    // returns the worker for that slot, which passes the slot on as the thread index. A negative
    // row count runs nothing.
    team.parallelFor(size_t(rows > 0 ? rows : 0), 1, [&row, pass](unsigned slot) {
        return [&row, pass, thread = int(slot)](size_t first, size_t last) {
            for (size_t y = first; y < last; ++y) {
                WorkUnit unit(pass, int(y));
                row(thread, int(y));
            }
        };
    });
}

} // namespace

// The channel buffers of one frame and the writer of one pixel.
struct RenderDriver::FrameChannels {
    const std::vector<int>* ids = nullptr;
    std::vector<std::vector<Vector>>* values = nullptr;
    std::vector<int>* integers = nullptr;

    class PixelWriter final : public RenderChannelWriter {
    public:
        PixelWriter(FrameChannels& f, size_t pixel) : frame_(f), pixel_(pixel) {}
        // Every slot whose id matches gets the value, so a channel listed twice is written into
        // both buffers, and ids not listed are dropped.
        void writeChannel(int channel, const Vector& value) override {
            for (size_t i = 0; i < frame_.ids->size(); ++i)
                if ((*frame_.ids)[i] == channel)
                    (*frame_.values)[i][pixel_] = value;
        }
        // One integer per pixel; the last write wins.
        void writeInteger(int value) override { (*frame_.integers)[pixel_] = value; }

    private:
        FrameChannels& frame_;
        size_t pixel_;
    };
};

// A static empty vector answers an unknown channel id or an out-of-range frame, so the returned
// reference is always valid.
const std::vector<Vector>& RenderDriver::channel(size_t frame, int channelId) const {
    static const std::vector<Vector> none;
    for (size_t i = 0; i < settings_.channels.size(); ++i)
        if (settings_.channels[i] == channelId && frame < channels_.size())
            return channels_[frame][i];
    return none;
}

// Compares field by field at bit level, so two renders can be checked for exactly equal samples.
// distance, a double, is compared with memcmp in the same way.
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
    return gridRay(x, y, settings_.width, settings_.height);
}

RayHitRecord RenderDriver::gridRay(int x, int y, int width, int height) const {
    // Sizes of 0 or less count as 1, which keeps the divisions below from dividing by zero.
    int w = width > 0 ? width : 1;
    int h = height > 0 ? height : 1;
    // The full extent of the image plane at distance 1: a field of view of pi/2 gives a scale of
    // 2. Pixel centres then map into [-scale/2, scale/2]; with width 4, x = 0 gives (0.125 - 0.5)
    // * 2 = -0.75.
    float scale = 2.0f * std::tan(0.5f * settings_.fieldOfView);
    float sx = ((static_cast<float>(x) + 0.5f) / static_cast<float>(w) - 0.5f) * scale;
    // Pixel y runs downward while camera y runs up, and multiplying by h / w keeps the pixels
    // square.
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
    // The camera origin is taken into world space, and the direction looks down camera -Z through
    // the pixel.
    ray.setRay(c.point(Vector(0, 0, 0)), c.vector(Vector(sx, sy, -1.0f)), 0.0, 1e18, time);
    return ray;
}

void RenderDriver::shootRays(ThreadTeam& team, std::vector<HitSample>& out,
                             FrameChannels* channels) {
    int w = settings_.width, h = settings_.height;
    // Every pixel gets a default sample first, so a missed pixel keeps that default with hit
    // unset.
    out.assign(static_cast<size_t>(w > 0 && h > 0 ? w * h : 0), HitSample());
    if (out.empty())
        return;
    RayServer& server = core_.getRayServer();
    // shootFrame appends the hit buffer before calling here, so this count includes the current
    // frame and equals its index plus 1.
    const int frameIndex = static_cast<int>(hits_.size());
    forEachRow(team, h, [&](int thread, int y) {
        for (int x = 0; x < w; ++x) {
            const size_t index = static_cast<size_t>(y * w + x);
            // A new context per pixel, seeded only by frame, pass 0 and pixel index, so its random
            // numbers do not depend on which thread shoots the row.
            RenderContext ctx(scene_, thread, pixelSeed(frameIndex, 0, int(index)));
            ctx.flags = 1;
            ctx.rayKind = 0;
            ctx.ray = cameraRay(x, y);
            std::unique_ptr<FrameChannels::PixelWriter> writer;
            // A pixel gets a writer only when there are channel buffers. The writer lives until
            // the pixel is done, as long as the context that points at it.
            if (channels) {
                writer = std::make_unique<FrameChannels::PixelWriter>(*channels, index);
                ctx.channelWriter = writer.get();
            }
            HitSample& s = out[index];
            // The scope is held for the rest of this pixel's trace, setup and shading on this
            // thread.
            RayServer::RayScope scope(server, thread);
            if (!ctx.traceRay())
                continue;
            ctx.setupAtHit();
            GenericPrimitive* prim = ctx.ray.hitPrimitive;
            s.hit = 1;
            s.distance = ctx.ray.bestDistance;
            s.u = ctx.ray.hitU;
            s.v = ctx.ray.hitV;
            s.typeCode = prim->getTypeCode();
            s.point = ctx.shade.point;
            s.geometricNormal = prim->getGeometricNormal(ctx.ray);
            s.shadingNormal = prim->getShadingNormal(ctx.ray);
            s.faceIndex = ctx.shade.faceIndex;
            s.barycentric = ctx.shade.barycentric;
            s.w = ctx.shade.w;
            // Colour and alpha are stored only when shading succeeded, while the geometry fields
            // are stored for every hit.
            if (ctx.shadeCurrentHit()) {
                s.color = ctx.result.color;
                s.alpha = ctx.result.alpha;
            }
        }
    });
}

std::vector<RenderDriver::PrepassGrid> RenderDriver::prepassGrids() const {
    std::vector<PrepassGrid> grids;
    // An explicit pre-pass size wins and gives one grid, and a dimension left at 0 takes the
    // image's size.
    if (settings_.prepassWidth > 0 || settings_.prepassHeight > 0) {
        int w = settings_.prepassWidth > 0 ? settings_.prepassWidth : settings_.width;
        int h = settings_.prepassHeight > 0 ? settings_.prepassHeight : settings_.height;
        grids.push_back({w, h});
        return grids;
    }
    int lowest = 0, highest = 0;
    // Without rates from the core, no pre-pass grid is made.
    if (!core_.irradianceMapRates(lowest, highest))
        return grids;
    // Beyond these rates a pass adds nothing a user could want: one point for the whole image,
    // or more points a pixel than the main pass will ever look up.
    lowest = std::clamp(lowest, kLowestPrepassRate, kHighestPrepassRate);
    highest = std::clamp(highest, kLowestPrepassRate, kHighestPrepassRate);
    // If highest ends up below lowest after clamping, no grid is made.
    for (int rate = lowest; rate <= highest; ++rate) {
        // Each rate scales the image size by 2^rate, rounded up and at least 1. For example, a
        // width of 640 gives 80 at rate -3 and 40 at rate -4.
        auto scaled = [rate](int size) {
            return std::max(1, int(std::ceil(std::ldexp(double(std::max(size, 0)), rate))));
        };
        grids.push_back({scaled(settings_.width), scaled(settings_.height)});
    }
    return grids;
}

void RenderDriver::runPrepass(ThreadTeam& team) {
    if (settings_.width <= 0 || settings_.height <= 0)
        return;
    RayServer& server = core_.getRayServer();
    const std::vector<PrepassGrid> grids = prepassGrids();
    // Atomic because the rows of all threads count into it; prepassPoints_ receives the total of
    // hits shaded over all grids.
    std::atomic<int> shaded{0};
    for (size_t pass = 0; pass < grids.size(); ++pass) {
        const int w = grids[pass].width, h = grids[pass].height;
        forEachRow(team, h, [&](int thread, int y) {
            for (int x = 0; x < w; ++x) {
                // Using pass 1 plus the grid index keeps pre-pass seeds apart from the main pass,
                // which uses pass 0.
                RenderContext ctx(scene_, thread, pixelSeed(0, 1 + int(pass), y * w + x));
                ctx.flags = 1;
                ctx.rayKind = kLightMapPassRayKind;
                // The pre-pass grid spans the same view as the main grid.
                ctx.ray = gridRay(x, y, w, h);
                RayServer::RayScope scope(server, thread);
                if (!ctx.traceRay())
                    continue;
                ctx.setupAtHit();
                ctx.shadeCurrentHit();
                ++shaded;
            }
        });
    }
    prepassPoints_ = shaded.load();
}

// What one render holds from render begin to render end: the renderer objects, their
// instances, the materials, and the threads that shoot every pass of rays.
struct RenderDriver::Render {
    // lease is declared before team, so it is built first and team can take a reference from it;
    // the members must stay in this order. A thread count of 0 or less becomes 1.
    explicit Render(int threads) : lease(unsigned(threads > 0 ? threads : 1)), team(lease.team()) {}
    TimeValue start = 0;
    std::vector<std::unique_ptr<Prepared>> objects;
    std::vector<Placed> instances;
    std::vector<PreparedMtl> materials;
    bool prepass = false;
    // Kept from render to render, as a renderer keeps its threads.
    TeamLease lease;
    ThreadTeam& team;
};

// Returns the number of instances created.
int RenderDriver::render() {
    Render r(settings_.threads);
    resetRender(r);
    beginObjects(r);
    beginMaterials(r);
    // resetRender zeroes lightMapPrepass, so the pre-pass is on only if the flag was set again
    // during the begin calls above, and only when some irradiance map owner exists.
    r.prepass = core_.getSequenceData().lightMapPrepass != 0 && core_.irradianceMapOwnerCount() > 0;
    if (r.prepass)
        core_.createIrradianceMaps();
    for (TimeValue t : settings_.frames)
        renderFrame(r, t);
    endRender(r);
    return static_cast<int>(r.instances.size());
}

// The outputs emptied, the scene, sequence and frame data set from the settings, the ray
// server emptied with the memory limit, the core's log cleared.
void RenderDriver::resetRender(Render& r) {
    // Outputs of any earlier render are dropped, so channel() and the hit buffers show only this
    // render.
    hits_.clear();
    channels_.clear();
    integers_.clear();
    compiled_ = 0;
    prepassPoints_ = 0;
    scene_.core = &core_;
    scene_.lights = settings_.lights;
    scene_.environment = settings_.environment;
    scene_.bounceSamples = settings_.bounceSamples;
    QuonSequenceData& seq = core_.getSequenceData();
    seq.lightMapPrepass = 0;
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
    server.clear();
    server.resetIds();
    server.setMemoryLimit(settings_.memoryLimit);
    core_.getRenderLog().clear();

    // The first listed frame is the start time for every begin call; with no frames listed, it is
    // 0.
    r.start = settings_.frames.empty() ? 0 : settings_.frames.front();
    frame.frameTime = r.start;
    frame.intervalStart = frame.intervalEnd = r.start;
}

// Render begin: one renderer object per distinct object, then an instance per node.
void RenderDriver::beginObjects(Render& r) {
    for (INode* node : nodes_) {
        Object* object = node->GetObjectRef();
        if (!object)
            continue;
        Prepared* owner = nullptr;
        // A linear search for an object already prepared, so nodes sharing an object share one
        // renderer object.
        for (auto& p : r.objects)
            if (p->object == object)
                owner = p.get();
        if (!owner) {
            // Objects without the renderer's interface are skipped, and so are their nodes.
            auto* ro = static_cast<QRenderObject*>(object->GetInterface(QRENDER_OBJECT_INTERFACE));
            if (!ro)
                continue;
            auto p = std::make_unique<Prepared>();
            p->object = object;
            p->renderObject = ro;
            // If evaluating the world state throws, a state built from the object alone is used
            // instead.
            try {
                p->state = node->EvalWorldState(r.start);
            } catch (...) {
                p->state = ObjectState(object);
            }
            // init runs before renderBegin, and both run at the render start.
            ro->init(&p->state, node, &core_);
            ro->renderBegin(r.start, &core_);
            owner = p.get();
            r.objects.push_back(std::move(p));
        }
        QRenderInstance* inst = owner->renderObject->newRenderInstance(node, &core_, 0);
        // A node whose instance cannot be made is dropped, while its object stays prepared.
        if (!inst)
            continue;
        inst->renderBegin(r.start, &core_);
        r.instances.push_back({owner, inst});
    }
}

// Materials: host update and notification, then the renderer face.
void RenderDriver::beginMaterials(Render& r) {
    for (INode* node : nodes_) {
        Mtl* mtl = node->GetMtl();
        if (!mtl)
            continue;
        bool known = false;
        // Each distinct material is prepared once, however many nodes use it.
        for (auto& m : r.materials)
            known = known || m.mtl == mtl;
        if (known)
            continue;
        // Update starts from FOREVER and may narrow the interval, but the narrowed value is not
        // used further.
        Interval valid = FOREVER;
        mtl->Update(r.start, valid);
        mtl->RenderBegin(r.start, 0);
        PreparedMtl m{mtl, getQRenderMtl(mtl)};
        if (m.face) {
            // Every listed channel is added to the face before its renderBegin.
            for (int id : settings_.channels)
                m.face->addRenderChannel(id);
            m.face->renderBegin(r.start, &core_);
        }
        // Materials without a renderer face are kept too, so their host RenderEnd still runs.
        r.materials.push_back(m);
    }
}

// One frame: its times, frame begin, geometry, the pre-pass before the first frame's rays,
// the rays into the frame's buffers, the frame's primitives forgotten, frame end.
void RenderDriver::renderFrame(Render& r, TimeValue t) {
    QuonFrameData& frame = core_.getFrameData();
    frame.frameTime = t;
    if (settings_.motionBlur) {
        // The blur window is d ticks long and ends motionBlurIntervalEnd of d after t. With 160
        // ticks a frame, a duration of 0.5 and an interval end of 0.5, d = 80 and the window runs
        // from t-40 to t+40.
        double d = static_cast<double>(GetTicksPerFrame()) * settings_.motionBlurDuration;
        frame.intervalStart = t - d * settings_.motionBlurIntervalEnd;
        frame.intervalEnd = frame.intervalStart + d;
    } else {
        frame.intervalStart = frame.intervalEnd = t;
    }
    // Frame begin runs on objects, then instances, then materials; frame end below runs in the
    // reverse order.
    for (auto& p : r.objects)
        p->renderObject->frameBegin(t, &core_);
    for (auto& i : r.instances)
        i.instance->frameBegin(t, &core_);
    for (auto& m : r.materials)
        if (m.face)
            m.face->frameBegin(t, &core_);
    // compiled_ sums what each instance's compileGeometry returns, over all frames.
    for (auto& i : r.instances)
        compiled_ += i.instance->compileGeometry(&core_);
    // hits_ is empty only before the first frame's rays, so the pre-pass and the map build happen
    // once, after the first frame's geometry is compiled.
    if (r.prepass && hits_.empty()) {
        runPrepass(r.team);
        core_.buildIrradianceMaps();
    }
    shootFrame(r.team);
    // Clearing after the rays forgets this frame's primitives before the next frame compiles its
    // own.
    core_.getRayServer().clear(r.team);
    for (auto& m : r.materials)
        if (m.face)
            m.face->frameEnd(&core_);
    for (auto& i : r.instances)
        i.instance->frameEnd(&core_);
    for (auto& p : r.objects)
        p->renderObject->frameEnd(&core_);
}

// The frame's hit buffer, channel buffers and integers, filled by the camera rays, then
// afterRays while the frame's primitives are still registered.
void RenderDriver::shootFrame(ThreadTeam& team) {
    // Buffers are appended before the rays, so this frame's index is the size minus 1 and earlier
    // frames keep their buffers.
    hits_.emplace_back();
    size_t count = static_cast<size_t>(
        settings_.width > 0 && settings_.height > 0 ? settings_.width * settings_.height : 0);
    // One value vector of width times height per listed channel, plus one integer per pixel.
    channels_.emplace_back(settings_.channels.size(), std::vector<Vector>(count));
    integers_.emplace_back(count, 0);
    FrameChannels buffers;
    buffers.ids = &settings_.channels;
    buffers.values = &channels_.back();
    buffers.integers = &integers_.back();
    // With no channels listed, pixels get no writer.
    shootRays(team, hits_.back(), settings_.channels.empty() ? nullptr : &buffers);
    // afterRays runs before renderFrame clears the ray server, so the frame's primitives are still
    // registered when it runs.
    if (afterRays)
        afterRays(hits_.size() - 1);
}

// Render end: the maps deleted, then materials, instances and objects end in that order, the
// instances are deleted and the interfaces released.
void RenderDriver::endRender(Render& r) {
    // The ray server is cleared and the irradiance maps deleted before any render end call.
    core_.getRayServer().clear(r.team);
    core_.deleteIrradianceMaps();
    // Each material's renderer face ends before that material's host RenderEnd.
    for (auto& m : r.materials) {
        if (m.face)
            m.face->renderEnd(&core_);
        m.mtl->RenderEnd(r.start);
    }
    for (auto& i : r.instances)
        i.instance->renderEnd(&core_);
    for (auto& p : r.objects)
        p->renderObject->renderEnd(&core_);
    // Instances are deleted by the object that created them, after all render end calls, and then
    // each object's interface is released.
    for (auto& i : r.instances)
        i.owner->renderObject->deleteRenderInstance(i.instance);
    for (auto& p : r.objects)
        p->object->ReleaseInterface(QRENDER_OBJECT_INTERFACE, p->renderObject);
}

} // namespace QUtils
