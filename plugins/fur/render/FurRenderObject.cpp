/*
 * Keeps the render-time copy of the fur's source mesh through the renderer's call order. init and
 * renderBegin clear the face-area table, and renderBegin then evaluates the source at the
 * reference frame and fills one area per face. frameBegin either evaluates the single mesh again
 * when the frame time leaves its validity, or, with motion blur, takes mesh samples across the
 * shutter. renderEnd frees all of it, and meshSampleAt picks a sample for a given time. Exceptions
 * from the source object are caught in renderBegin and frameBegin instead of reaching the
 * renderer.
 */
#include "plugins/fur/render/FurRenderObject.h"

#include <cstdint>
#include <new>

#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/QuonFur.h"
#include "plugins/fur/render/FurInstance.h"
#include "plugins/fur/render/MovingFurInstance.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Texmap.h"
#include "standins/quon/QuonCore.h"

using QUtils::QuonCore;
using QUtils::StaticMeshInfo;

FurRenderObject::~FurRenderObject() {
    dropSamples();
}

int FurRenderObject::init(ObjectState* os, INode* node, QuonCore* core) {
    QRenderObject::init(os, node, core);
    faceAreas.reset();
    faceCount = 0;
    return 1;
}

QUtils::QRenderInstance* FurRenderObject::newRenderInstance(INode* node, QuonCore* core,
                                                            int flags) {
    try {
        // A null core never gives the motion-blur kind; the choice is made per instance, when it
        // is created.
        if (core && core->getSequenceData().motionBlurOn)
            return new MovingQuonFurInstance(fur_, node, core, flags);
        return new QuonFurInstance(fur_, node, core, flags);
    } catch (...) {
        return nullptr;
    }
}

void FurRenderObject::deleteRenderInstance(QUtils::QRenderInstance* instance) {
    delete instance;
}

INode* FurRenderObject::sourceNode(TimeValue t) {
    IParamBlock2* pb = fur_.GetParamBlockByID(fur::kParamsBlock);
    return pb ? pb->GetINode(fur::sourceNode, t) : nullptr;
}

void FurRenderObject::dropSamples() {
    meshSamples.reset();
    meshSampleTimes.clear();
    meshSampleCount = 0;
}

void FurRenderObject::renderBegin(TimeValue t, QuonCore* core) {
    QRenderObject::renderBegin(t, core);
    meshValidity = NEVER;
    sourceMesh.init();
    // A table of an earlier render is never carried over.
    faceAreas.reset();
    faceCount = 0;
    // The node is read at time 0, not at t; without one, faceCount stays 0 and faceAreas stays
    // empty.
    INode* node = sourceNode(0);
    if (!node)
        return;
    try {
        IParamBlock2* pb = fur_.GetParamBlockByID(fur::kParamsBlock);
        // Without the parameter block the reference frame is time 0.
        TimeValue r = pb ? pb->GetTimeValue(fur::referenceFrame, t) : 0;
        const ObjectState& os = node->EvalWorldState(r, TRUE);
        Object* object = os.obj;
        // A missing object gives NEVER, which contains no time, so the next frameBegin without
        // motion blur evaluates the source again.
        meshValidity = object ? object->ObjectValidity(r) : NEVER;
        sourceMesh.update(node, object, r, core, 0);
        // Samples from before this render are dropped, so frameBegin's reuse test (which needs
        // meshSampleCount != 0) builds them anew.
        dropSamples();
        const Mesh& mesh = sourceMesh.getMesh();
        const int faces = mesh.getNumFaces();
        // The table is built in a local array and handed over only after every face is done, so a
        // throw leaves faceAreas empty. Example: corners (0,0,0), (2,0,0), (0,3,0) give a cross
        // product of length 6, so the area is 3.
        std::unique_ptr<float[]> areas(new float[size_t(faces)]);
        for (int f = 0; f < faces; ++f) {
            const Face& face = mesh.face(f);
            const Point3& a = mesh.getVert(int(face.v[0]));
            const Point3& b = mesh.getVert(int(face.v[1]));
            const Point3& c = mesh.getVert(int(face.v[2]));
            areas[size_t(f)] = 0.5f * CrossProd(b - a, c - a).Length();
        }
        faceAreas = std::move(areas);
        faceCount = faces;
    } catch (...) {
        // A faulty source object: the fur renders without an area table.
    }
}

void FurRenderObject::buildSamples(INode* node, double s, double e, QuonCore* core) {
    // At least two samples, so both shutter ends are always sampled.
    int n = getNumGeometrySamples(core, 0);
    if (n < 2)
        n = 2;
    // Built aside and taken over only when complete, so a fault leaves no half-built set.
    dropSamples();
    std::unique_ptr<StaticMeshInfo[]> samples(new StaticMeshInfo[size_t(n)]);
    std::vector<TimeValue> times(static_cast<size_t>(n));
    Interval validity = meshValidity;
    for (int i = 0; i < n; ++i) {
        // Evenly spaced and truncated: with n = 3, s = 0 and e = 160 the times are 0, 80 and 160.
        TimeValue ti = furTimeFromDouble(s + (e - s) * i / (n - 1));
        const ObjectState& os = node->EvalWorldState(ti, TRUE);
        if (i == 0)
            validity = os.obj ? os.obj->ObjectValidity(ti) : NEVER;
        times[size_t(i)] = ti;
        samples[size_t(i)].init();
        samples[size_t(i)].update(node, os.obj, ti, core, 1);
    }
    // If anything above throws, nothing is taken over; the caller then drops the samples.
    meshSamples = std::move(samples);
    meshSampleTimes = std::move(times);
    meshSampleCount = n;
    meshValidity = validity;
}

void FurRenderObject::frameBegin(TimeValue t, QuonCore* core) {
    QRenderObject::frameBegin(t, core);
    INode* node = sourceNode(0);
    if (node && core && core->getSequenceData().motionBlurOn) {
        try {
            const QUtils::QuonFrameData& frame = core->getFrameData();
            TimeValue s = furTimeFromDouble(frame.intervalStart);
            TimeValue e = furTimeFromDouble(frame.intervalEnd);
            bool reuse =
                meshSampleCount != 0 && meshValidity.InInterval(s) && meshValidity.InInterval(e);
            if (!reuse)
                buildSamples(node, frame.intervalStart, frame.intervalEnd, core);
        } catch (...) {
            // Without samples the motion-blur instances build no geometry this frame.
            dropSamples();
        }
    } else if (node) {
        try {
            // Only the mesh is refreshed here; faceAreas keeps the reference frame's table from
            // renderBegin.
            if (!meshValidity.InInterval(t)) {
                const ObjectState& os = node->EvalWorldState(t, TRUE);
                meshValidity = os.obj ? os.obj->ObjectValidity(t) : NEVER;
                sourceMesh.update(node, os.obj, t, core, 0);
            }
        } catch (...) {
        }
    }
    // Runs even when there is no source node or no motion blur.
    updateMaps(t);
}

void FurRenderObject::updateMaps(TimeValue t) {
    IParamBlock2* pb = fur_.GetParamBlockByID(fur::kMapsBlock);
    if (!pb)
        return;
    // Each row pairs a map's on switch with its map; a map is updated only when its switch is on
    // and a map is set, and the validity it returns is not used.
    static const ParamID maps[][2] = {
        {fur::map_length_on, fur::map_length},
        {fur::map_direction_on, fur::map_direction},
        {fur::map_bend_on, fur::map_bend},
        {fur::map_gravity_on, fur::map_gravity},
        {fur::map_density_on, fur::map_density},
        {fur::map_thickness_on, fur::map_thickness},
        {fur::map_initialDirection_on, fur::map_initialDirection},
    };
    for (const auto& m : maps) {
        Texmap* map = pb->GetTexmap(m[1], t);
        if (!pb->GetInt(m[0], t) || !map)
            continue;
        Interval valid = FOREVER;
        map->Update(t, valid);
    }
}

void FurRenderObject::frameEnd(QuonCore* core) {
    QRenderObject::frameEnd(core);
}

void FurRenderObject::renderEnd(QuonCore* core) {
    QRenderObject::renderEnd(core);
    sourceMesh.freeMem();
    faceAreas.reset();
    faceCount = 0;
    dropSamples();
}

// Example with times {0, 80, 160}: a = 39 is below the first midpoint 40 and gives 0; a = 40 gives
// 1; a = 130 passes both midpoints (40 and 120) and gives 2.
int FurRenderObject::sampleIndexAt(const TimeValue* times, int n, TimeValue a) {
    if (n <= 0)
        return -1;
    if (a <= times[0])
        return 0;
    if (a < times[n - 1]) {
        for (int i = 0; i + 1 < n; ++i) {
            // The midpoint in 64 bits, truncated toward zero like the integer division it is.
            int64_t mid = (int64_t(times[i]) + int64_t(times[i + 1])) / 2;
            if (a < mid)
                return i;
        }
    }
    // Past the midpoint of the last two (the loop finds none there): the last sample.
    return n - 1;
}

StaticMeshInfo* FurRenderObject::meshSampleAt(TimeValue a) {
    int i = sampleIndexAt(meshSampleTimes.data(), meshSampleCount, a);
    // meshSampleCount 0 makes the index -1, so the answer is null.
    return i < 0 ? nullptr : &meshSamples[size_t(i)];
}
