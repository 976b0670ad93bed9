#include "plugins/fur/render/SegmentLine.h"

#include <limits>

#include "plugins/fur/render/FurBounds.h"
#include "plugins/fur/render/FurPrimitive.h"
#include "plugins/fur/render/HairStrand.h"
#include "plugins/fur/render/MovingFurPrimitive.h"

namespace QUtils {

// Millions of them make up a dense fur's memory: with the pool's chunk address before it, a
// segment line takes 64 bytes.
static_assert(sizeof(StaticHairSegmentLine) <= 56);

namespace {

// A ray that starts on a segment line can hit it again only this far beyond its start.
constexpr double kSelfHitMargin = 0.0001;

void writeHit(RayHitRecord& ray, GenericPrimitive* segment, int id, const RibbonHit& hit,
              double distance) {
    ray.bestDistance = distance;
    ray.hitPrimitive = segment;
    ray.hitU = hit.u;
    ray.hitV = hit.v;
    ray.hitFlags = 0;
    ray.hitWidth0 = hit.width0;
    ray.hitWidth1 = hit.width1;
    ray.hitId = id;
}

} // namespace

RibbonSegment StaticHairSegmentLine::geometry() const {
    const StaticHairStrand& s = *strand;
    const int k = id - s.segmentBase;
    return RibbonSegment{p0_, p1_, s.frameA[k], s.frameB[k], s.frameA[k + 1], s.frameB[k + 1]};
}

void StaticHairSegmentLine::keepLine() {
    const StaticHairStrand& s = *strand;
    const int k = id - s.segmentBase;
    p0_ = s.knots[k];
    p1_ = s.knots[k + 1];
    // The larger of the two, as the ribbon test takes it.
    const float r0 = ribbonHalfWidthSquared(s.frameA[k], s.frameB[k]);
    const float r1 = ribbonHalfWidthSquared(s.frameA[k + 1], s.frameB[k + 1]);
    reach_ = r0 > r1 ? r0 : r1;
}

int StaticHairSegmentLine::intersect(RayHitRecord& ray) {
    // The strand is asked for at once: a ray that passes the first steps reads it next, and
    // it arrives while they run.
    __builtin_prefetch(strand);
    const double skipLimit = id == ray.skipId ? ray.skipDistance + kSelfHitMargin
                                              : -std::numeric_limits<double>::infinity();
    // The ribbon test's first steps on the copies (the same ends and reach as the geometry's),
    // before the strand and its knot block are read; only a ray they keep reads them, for the
    // triangles.
    float t;
    if (!ribbonPlaneDistance(p0_, p1_, reach_, ray, skipLimit, 0.0, t))
        return 0;
    RibbonHit hit;
    if (!intersectStaticRibbonAt(geometry(), ray, t, skipLimit, hit))
        return 0;
    writeHit(ray, this, id, hit, hit.distance);
    return 1;
}

Vector StaticHairSegmentLine::getShadingNormal(const RayHitRecord& hit) {
    return ribbonShadingNormal(geometry(), hit.direction, hit.hitU, hit.hitV, hit.hitWidth0,
                               hit.hitWidth1, strand->primitive->parameters.flatNormals != 0);
}

void StaticHairSegmentLine::fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) {
    strand->fillShadeRecord(hit, record);
}

void StaticHairSegmentLine::getBBox(StaticBox& box) {
    RibbonSegment g = geometry();
    box.init();
    addCorners(box, g.p0, g.a0, g.b0);
    addCorners(box, g.p1, g.a1, g.b1);
}

void StaticHairSegmentLine::splitBBox(int axis, float position, StaticBox& left, StaticBox& right) {
    RibbonSegment g = geometry();
    OutlineSplit split(splitAxis(axis), position);
    split.segmentHull(g.p0, g.a0, g.b0, g.p1, g.a1, g.b1);
    split.finish(left, right);
}

RibbonSegment MovingHairSegmentLine::geometryAt(float t) const {
    const MovingHairStrand& s = *strand;
    int k = id - s.segmentBase;
    auto at = [t](const Vector* base, const Vector* rate, int j) { return base[j] + rate[j] * t; };
    return RibbonSegment{
        at(s.knotBase, s.knotRate, k),         at(s.knotBase, s.knotRate, k + 1),
        at(s.frameABase, s.frameARate, k),     at(s.frameBBase, s.frameBRate, k),
        at(s.frameABase, s.frameARate, k + 1), at(s.frameBBase, s.frameBRate, k + 1)};
}

int MovingHairSegmentLine::intersect(RayHitRecord& ray) {
    if (id == ray.skipId)
        return 0;
    const float tr = ray.time;
    if ((tr - strand->time0) * (tr - strand->time1) > 0.0f)
        return 0;
    RibbonHit hit;
    if (!intersectMovingRibbon(geometryAt(tr), ray, hit))
        return 0;
    writeHit(ray, this, id, hit, hit.distance);
    return 1;
}

Vector MovingHairSegmentLine::getShadingNormal(const RayHitRecord& hit) {
    return ribbonShadingNormal(geometryAt(hit.time), hit.direction, hit.hitU, hit.hitV,
                               hit.hitWidth0, hit.hitWidth1,
                               strand->primitive->parameters.flatNormals != 0);
}

void MovingHairSegmentLine::fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) {
    strand->fillShadeRecord(hit, record);
}

void MovingHairSegmentLine::getBBox(MovingBox& box) {
    const MovingHairStrand& s = *strand;
    int k = id - s.segmentBase;
    box.init();
    box.startTime = s.time0;
    box.endTime = s.time1;
    for (int j = k; j <= k + 1; ++j) {
        addCorners(box.position, s.knotBase[j], s.frameABase[j], s.frameBBase[j]);
        addCorners(box.velocity, s.knotRate[j], s.frameARate[j], s.frameBRate[j]);
    }
}

void MovingHairSegmentLine::splitBBox(int code, float position, MovingBox& left, MovingBox& right) {
    const MovingHairStrand& s = *strand;
    const int k = id - s.segmentBase;
    MovingBox box;
    getBBox(box);
    splitMovingOutline(box, code, position, left, right, [&](OutlineSplit& split, bool velocity) {
        const Vector* kn = velocity ? s.knotRate : s.knotBase;
        const Vector* a = velocity ? s.frameARate : s.frameABase;
        const Vector* b = velocity ? s.frameBRate : s.frameBBase;
        split.segmentHull(kn[k], a[k], b[k], kn[k + 1], a[k + 1], b[k + 1]);
    });
}

} // namespace QUtils
