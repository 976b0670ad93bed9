#include "plugins/fur/SegmentLine.h"

#include <cstring>
#include <limits>

#include "plugins/fur/FurBounds.h"
#include "plugins/fur/FurPrimitive.h"
#include "plugins/fur/HairStrand.h"
#include "plugins/fur/MovingFurPrimitive.h"

namespace QUtils {

// Millions of them make up a dense fur's memory: the copies of the line took the room of the
// id's old neighbour and fill the object to one 64-byte line.
static_assert(sizeof(StaticHairSegmentLine) <= 64);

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

float floatOfBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

RibbonSegment StaticHairSegmentLine::geometry() const {
    if (knot_) {
        const Vector* p = knot_;
        const int n = knotCount_;
        return RibbonSegment{p[0], p[1], p[n], p[2 * n], p[n + 1], p[2 * n + 1]};
    }
    const StaticHairStrand& s = *strand;
    int k = id - s.segmentBase;
    return RibbonSegment{s.knots[k],  s.knots[k + 1],  s.frameA[k],
                         s.frameB[k], s.frameA[k + 1], s.frameB[k + 1]};
}

void StaticHairSegmentLine::keepLine() {
    const RibbonSegment g = geometry();
    p0_ = g.p0;
    p1_ = g.p1;
    // The larger of the two, as the ribbon test takes it.
    const float r0 = ribbonHalfWidthSquared(g.a0, g.b0), r1 = ribbonHalfWidthSquared(g.a1, g.b1);
    const float reach = r0 > r1 ? r0 : r1;
    uint32_t bits;
    std::memcpy(&bits, &reach, sizeof bits);
    // Rounded up: a larger reach turns away no ray the exact one would take (the test's products
    // only grow with it). A finite reach is half a sum of squares, at most half the largest
    // float, so it stays finite rounded up; infinity keeps its bits, and not-a-number (which
    // turns every ray away) stays not-a-number or becomes infinity.
    uint32_t up = bits >> 16;
    if ((bits & 0x7f800000u) != 0x7f800000u && (bits & 0xffffu) != 0)
        ++up;
    reachBits_ = static_cast<uint16_t>(up);
}

int StaticHairSegmentLine::intersect(RayHitRecord& ray) {
    // The ribbon test's own first step on the copies, before the knot block is read: it turns
    // away only rays that step would turn away.
    if (!rayNearRibbonLine(p0_, p1_, floatOfBits(uint32_t(reachBits_) << 16), ray))
        return 0;
    double skipLimit = id == ray.skipId ? ray.skipDistance + kSelfHitMargin
                                        : -std::numeric_limits<double>::infinity();
    RibbonHit hit;
    if (!intersectStaticRibbon(geometry(), ray, skipLimit, hit))
        return 0;
    writeHit(ray, this, id, hit, hit.t);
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
    split.frameEdges(g.p0, g.a0, g.b0, g.p1, g.a1, g.b1);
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
    writeHit(ray, this, id, hit, movingHitDistance(hit, ray));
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
        split.frameEdges(kn[k], a[k], b[k], kn[k + 1], a[k + 1], b[k + 1]);
    });
}

} // namespace QUtils
