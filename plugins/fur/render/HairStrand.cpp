/*
 * Builds and tears down the segment lines of static and moving hair strands, and answers the
 * strands' bounds. Expansion reserves renderer ids once per strand. It then builds one segment
 * line per pair of consecutive knots from a block pool, pushes each at the head of the strand's
 * list and registers the whole list. Collapse unregisters the list and gives every segment line
 * back to its pool. Both answer the bytes of the pool slots involved.
 */
#include "plugins/fur/render/HairStrand.h"

#include "plugins/fur/render/FurBounds.h"
#include "plugins/fur/render/FurFace.h"
#include "plugins/fur/render/FurPools.h"
#include "plugins/fur/render/FurPrimitive.h"
#include "plugins/fur/render/MovingFurPrimitive.h"
#include "plugins/fur/render/SegmentLine.h"

namespace QUtils {

namespace {

// A static segment line keeps copies of its line (its strand's knots are final by now).
void keepLineOf(StaticHairSegmentLine& s) {
    s.keepLine();
}
void keepLineOf(MovingHairSegmentLine&) {}

// Segment lines k = 0 .. n - 2 from a pool, each put at the head of the strand's list, then
// registered from head to tail. Answers the number made.
template <class Segment, class Strand>
int makeSegments(Strand& strand, BlockPool& pool, ExpansionContext& context, int thread) {
    const int n = strand.numKnots();
    // Ids are reserved only on the first expansion. For 5 knots this reserves 4 ids, and segment k
    // always takes segmentBase + k.
    if (strand.segmentBase == -1)
        strand.segmentBase = context.reserveIds(n - 1);
    int made = 0;
    for (int k = 0; k < n - 1; ++k) {
        void* slot = strand.primitive->segmentSlot(pool, thread);
        // A failed slot still uses up its id, so the other segments keep their ids.
        if (!slot)
            continue; // no memory: the ray passes where that segment would be
        auto* s = new (slot) Segment(&strand, strand.segmentBase + k);
        keepLineOf(*s);
        // Pushing at the head leaves the list ordered from segment n - 2 down to 0, and it is
        // registered in that order.
        pushChild(strand.segmentHead, strand.segmentTail, s);
        ++made;
    }
    registerChildren(strand.segmentHead, &strand, context, thread);
    return made;
}

template <class Strand> void destroySegments(Strand& strand) {
    // The segment lines are not unregistered here; collapse does that before it calls
    // releaseSegments.
    releaseChildren(strand.segmentHead, strand.segmentTail, [](auto* s) { furpools::destroy(s); });
}

} // namespace

// Static strands.

StaticHairStrand::~StaticHairStrand() {
    // A strand destroyed while expanded returns its segment lines to the pool.
    releaseSegments();
}

void StaticHairStrand::releaseSegments() {
    destroySegments(*this);
}

int StaticHairStrand::numKnots() const {
    return primitive->knotCount();
}

void StaticHairStrand::fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) {
    face->fillShadeRecord(hit, record);
}

void StaticHairStrand::getBBox(StaticBox& box) {
    // The box is reset first, so it holds only this strand's knots.
    box.init();
    const int n = numKnots();
    for (int j = 0; j < n; ++j)
        addCorners(box, knots[j], frameA[j], frameB[j]);
}

void StaticHairStrand::splitBBox(int axis, float position, StaticBox& left, StaticBox& right) {
    OutlineSplit split(splitAxis(axis), position);
    const int n = numKnots();
    // One hull per segment between consecutive knots, so n knots give n - 1 hulls.
    for (int j = 1; j < n; ++j)
        split.segmentHull(knots[j - 1], frameA[j - 1], frameB[j - 1], knots[j], frameA[j],
                          frameB[j]);
    split.finish(left, right);
}

int StaticHairStrand::expand(ExpansionContext& context, int thread) {
    // made counts only the segments that got a slot, so the byte total matches what collapse
    // answers later.
    return furpools::staticSegmentBytes() *
           makeSegments<StaticHairSegmentLine>(*this, furpools::staticSegments(), context, thread);
}

int StaticHairStrand::collapse(ExpansionContext& context, int thread) {
    // The list is counted while it is unregistered, before releaseSegments empties it.
    int count = unregisterChildren(segmentHead, context, thread);
    releaseSegments();
    return furpools::staticSegmentBytes() * count;
}

// Moving strands.

MovingHairStrand::MovingHairStrand(MovingFurFace* face, int id, MovingFurPrimitive* primitive,
                                   float time0, float time1, Vector* block, int numKnots)
    : face(face), id(id), primitive(primitive), time0(time0), knotBase(block),
      frameABase(block + numKnots), frameBBase(block + 2 * numKnots), time1(time1),
      knotRate(block + 3 * numKnots), frameARate(block + 4 * numKnots),
      frameBRate(block + 5 * numKnots) {}

MovingHairStrand::~MovingHairStrand() {
    releaseSegments();
}

void MovingHairStrand::releaseSegments() {
    destroySegments(*this);
}

int MovingHairStrand::numKnots() const {
    return primitive->knotCount();
}

void MovingHairStrand::fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) {
    face->fillShadeRecord(hit, record);
}

void MovingHairStrand::getBBox(MovingBox& box) {
    box.init();
    box.startTime = time0;
    box.endTime = time1;
    const int n = numKnots();
    for (int j = 0; j < n; ++j) {
        // The base vectors bound the position and the rates bound the velocity. Both are taken at
        // the same knot and frame corners.
        addCorners(box.position, knotBase[j], frameABase[j], frameBBase[j]);
        addCorners(box.velocity, knotRate[j], frameARate[j], frameBRate[j]);
    }
}

void MovingHairStrand::splitBBox(int code, float position, MovingBox& left, MovingBox& right) {
    MovingBox box;
    getBBox(box);
    // The whole moving box comes first. The callback then hulls the segments of either the base
    // arrays or the rate arrays, as the velocity flag chooses.
    splitMovingOutline(box, code, position, left, right, [&](OutlineSplit& split, bool velocity) {
        const Vector* k = velocity ? knotRate : knotBase;
        const Vector* a = velocity ? frameARate : frameABase;
        const Vector* b = velocity ? frameBRate : frameBBase;
        const int n = numKnots();
        for (int j = 1; j < n; ++j)
            split.segmentHull(k[j - 1], a[j - 1], b[j - 1], k[j], a[j], b[j]);
    });
}

int MovingHairStrand::expand(ExpansionContext& context, int thread) {
    return furpools::movingSegmentBytes() *
           makeSegments<MovingHairSegmentLine>(*this, furpools::movingSegments(), context, thread);
}

int MovingHairStrand::collapse(ExpansionContext& context, int thread) {
    int count = unregisterChildren(segmentHead, context, thread);
    releaseSegments();
    return furpools::movingSegmentBytes() * count;
}

} // namespace QUtils
