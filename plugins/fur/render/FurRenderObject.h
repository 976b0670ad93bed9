#pragma once
// The fur object's face for the renderer (asked for with GetInterface(0x20122002)). It owns the
// render-time copy of the source mesh: the mesh evaluated at the reference frame with the table
// of its face areas (for per-area hair counts), and with motion blur a set of mesh samples
// across the shutter. Everything it builds at render and frame begin is freed at render end.
//
// The mesh's validity is the cache key: without motion blur the source is evaluated again only
// when the frame time leaves it, with motion blur the samples are taken again only when the
// shutter leaves the validity of the first sample's object. Faults in the source object
// (exceptions while it is evaluated) leave the fur without geometry, never half-built.
#include <memory>
#include <vector>

#include "standins/host/Interval.h"
#include "standins/qrender/QRenderObject.h"
#include "standins/qrender/StaticMeshInfo.h"

class INode;
class QuonFur;

// A host time from the renderer's ticks (a double): truncated toward zero and held within the
// host's time range; a value that is not a number gives 0.
inline TimeValue furTimeFromDouble(double t) {
    if (!(t == t))
        return 0;
    if (t <= double(TIME_NegInfinity))
        return TIME_NegInfinity;
    if (t >= double(TIME_PosInfinity))
        return TIME_PosInfinity;
    return TimeValue(t);
}

class FurRenderObject : public QUtils::QRenderObject {
public:
    explicit FurRenderObject(QuonFur& fur) : fur_(fur) {}
    ~FurRenderObject() override;
    FurRenderObject(const FurRenderObject&) = delete;
    FurRenderObject& operator=(const FurRenderObject&) = delete;

    QuonFur& fur() { return fur_; }

    // Clears the face-area table; 1.
    int init(ObjectState* os, INode* node, QUtils::QuonCore* core) override;
    // A motion-blur instance when the sequence has motion blur on, else a static one; none
    // when it cannot be made.
    QUtils::QRenderInstance* newRenderInstance(INode* node, QUtils::QuonCore* core,
                                               int flags) override;
    void deleteRenderInstance(QUtils::QRenderInstance* instance) override;
    // Evaluates the source node at the reference frame and builds the face-area table.
    void renderBegin(TimeValue t, QUtils::QuonCore* core) override;
    void renderEnd(QUtils::QuonCore* core) override;
    // Refreshes the mesh (or the mesh samples) and updates the maps that are switched on.
    void frameBegin(TimeValue t, QUtils::QuonCore* core) override;
    void frameEnd(QUtils::QuonCore* core) override;

    // The source node (parameter block 0, read at t); none without one.
    INode* sourceNode(TimeValue t);

    // The mesh sample to use at time a: the sample whose time is nearest below the midpoint to
    // the next one; none without samples.
    QUtils::StaticMeshInfo* meshSampleAt(TimeValue a);
    // The same on a table of n ascending times: 0 at or before the first, n - 1 from the
    // midpoint of the last two on.
    static int sampleIndexAt(const TimeValue* times, int n, TimeValue a);

    QUtils::StaticMeshInfo sourceMesh;
    Interval meshValidity;
    int meshSampleCount = 0;
    std::vector<TimeValue> meshSampleTimes;
    std::unique_ptr<QUtils::StaticMeshInfo[]> meshSamples;
    int faceCount = 0;
    std::unique_ptr<float[]> faceAreas;

private:
    void dropSamples();
    void buildSamples(INode* node, double start, double end, QUtils::QuonCore* core);
    void updateMaps(TimeValue t);

    QuonFur& fur_;
};
