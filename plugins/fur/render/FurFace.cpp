#include "plugins/fur/render/FurFace.h"

#include <cstring>

#include "plugins/fur/hair/HairGeneration.h"
#include "plugins/fur/render/FurBounds.h"
#include "plugins/fur/render/FurPools.h"
#include "plugins/fur/render/FurPrimitive.h"
#include "plugins/fur/render/HairStrand.h"
#include "plugins/fur/render/MovingFurPrimitive.h"
#include "plugins/fur/render/SegmentLine.h"

namespace QUtils {

namespace {

// The hairs of a face are generated a batch at a time (the batch routine overlaps one hair's
// arithmetic with the next one's random draws), into room for one batch's knots and frames
// (the moving kind's at both times): a few kilobytes, on the stack of the thread that asks.
constexpr int kMostInBatch = kHairBatchVectors / (3 * kMinKnots);

struct HairBatch {
    explicit HairBatch(int numKnots) : n(numKnots), size(hairBatchSize(numKnots)) {}
    Vector* knots() { return arrays; }
    Vector* frameA() { return arrays + size * n; }
    Vector* frameB() { return arrays + 2 * size * n; }

    const int n;
    const int size;
    Vector arrays[kHairBatchVectors];
    bool exists[kMostInBatch];
};

// visit(i, knots, frameA, frameB) for every hair i of the face that exists, in order, each
// generated with its frames.
template <class Visit>
void forEachHair(FurHairSource& source, int face, int hairCount, const Vector verts[3],
                 const Vector normals[3], Visit visit) {
    HairBatch batch(source.knotCount());
    const int n = batch.n;
    for (int first = 0, count = 0; first < hairCount; first += count) {
        count = hairCount - first < batch.size ? hairCount - first : batch.size;
        source.generateHairs(face, first, count, verts, normals, batch.knots(), batch.frameA(),
                             batch.frameB(), batch.exists);
        for (int j = 0; j < count; ++j)
            if (batch.exists[j])
                visit(first + j, batch.knots() + j * n, batch.frameA() + j * n,
                      batch.frameB() + j * n);
    }
}

// The larger of the fur's thickness and the radius the hair's frame stands for.
float hairWidening(float thickness, const Vector* a, const Vector* b, int n) {
    float w = thickness > 0.0f ? thickness : 0.0f;
    for (int j = 0; j < n; ++j) {
        float r = frameRadius(a[j], b[j]);
        if (r > w)
            w = r;
    }
    return w;
}

void toBaseRate(const Vector& v0, const Vector& v1, float t0, float t1, Vector& base,
                Vector& rate) {
    float dt = t1 - t0;
    rate = dt > 0.0f ? (v1 - v0) / dt : Vector();
    base = v0 - rate * t0;
}

// The start of a strand's knot block.
void* knotsOf(StaticHairStrand& s) {
    return s.knots;
}
void* knotsOf(MovingHairStrand& s) {
    return s.knotBase;
}

// Gives every strand (with any segment lines it still has) back to its pool, the slots a
// batch at a time, one batch for each pool: a batch takes its pool's lock once, where strands
// and their segment lines side by side in one would take it once for every few objects. A
// collapse gives each strand's arrays back to the primitive too; a face that is destroyed
// leaves them to the primitive, which frees all of its knot blocks at once after its faces.
template <class Face> void destroyStrands(Face& face, int thread, bool freeBlocks) {
    furpools::ReleaseBatch segments, strands;
    releaseChildren(face.strandHead, face.strandTail, [&](auto* s) {
        releaseChildren(s->segmentHead, s->segmentTail, [&](auto* seg) { segments.destroy(seg); });
        if (freeBlocks)
            face.primitive->freeKnotBlock(knotsOf(*s), thread);
        strands.destroy(s);
    });
}

// Makes the strand of hair i over its filled knot block and puts it at the head of the face's
// list; without memory for the strand the block goes back and the hair is left out.
template <class Strand, class Face, class... Args>
bool addStrand(Face& face, furpools::SlotBatch& slots, int i, Vector* block, int thread,
               Args... args) {
    auto* s = furpools::make<Strand>(slots, &face, face.strandBase + i, face.primitive, args...);
    if (!s) {
        face.primitive->freeKnotBlock(block, thread);
        return false;
    }
    pushChild(face.strandHead, face.strandTail, s);
    return true;
}

// visit(i, k0, a0, b0, k1, a1, b1) for every hair i of a moving face that exists at both of
// its times, in order: the same face and hair numbers at both, so the same random draws, made
// once for both.
template <class Visit>
void forEachHairAtBothTimes(FurHairSource& source, int face, int hairCount, const Vector verts0[3],
                            const Vector normals0[3], const Vector verts1[3],
                            const Vector normals1[3], Visit visit) {
    HairBatch at0(source.knotCount()), at1(source.knotCount());
    const int n = at0.n;
    for (int first = 0, count = 0; first < hairCount; first += count) {
        count = hairCount - first < at0.size ? hairCount - first : at0.size;
        const HairTime t0{verts0, normals0, at0.knots(), at0.frameA(), at0.frameB()};
        const HairTime t1{verts1, normals1, at1.knots(), at1.frameA(), at1.frameB()};
        source.generateHairsAtTwoTimes(face, first, count, t0, t1, at0.exists);
        for (int j = 0; j < count; ++j)
            if (at0.exists[j])
                visit(first + j, at0.knots() + j * n, at0.frameA() + j * n, at0.frameB() + j * n,
                      at1.knots() + j * n, at1.frameA() + j * n, at1.frameB() + j * n);
    }
}

template <class Visit> void forEachHairOf(StaticFurFace& f, Visit visit) {
    forEachHair(*f.primitive, f.id, f.hairCount, f.verts, f.normals, visit);
}

template <class Visit> void forEachHairOf(MovingFurFace& f, Visit visit) {
    forEachHairAtBothTimes(*f.primitive, f.id, f.hairCount, f.verts0, f.normals0, f.verts1,
                           f.normals1, visit);
}

} // namespace

// Static faces.

StaticFurFace::~StaticFurFace() {
    dropStrands();
}

void StaticFurFace::init(StaticFurPrimitive* prim, int faceId, int hairs, const Vector v[3],
                         const Vector n[3]) {
    primitive = prim;
    id = faceId;
    hairCount = hairs;
    for (int i = 0; i < 3; ++i) {
        verts[i] = v[i];
        normals[i] = n[i];
    }
}

void StaticFurFace::releaseStrands(int thread) {
    destroyStrands(*this, thread, true);
}

void StaticFurFace::dropStrands() {
    destroyStrands(*this, 0, false);
}

void StaticFurFace::fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) {
    primitive->fillShadeRecord(hit, record);
}

void StaticFurFace::getBBox(StaticBox& box) {
    if (primitive->faceBox(id, box))
        return;
    box.init();
    const int n = primitive->knotCount();
    const float thickness = primitive->getThickness();
    forEachHairOf(*this, [&](int, const Vector* k, const Vector* a, const Vector* b) {
        float w = hairWidening(thickness, a, b, n);
        for (int j = 0; j < n; ++j)
            addWidened(box, k[j], w);
    });
}

void StaticFurFace::splitBBox(int axis, float position, StaticBox& left, StaticBox& right) {
    OutlineSplit split(splitAxis(axis), position);
    const int n = primitive->knotCount();
    forEachHairOf(*this, [&](int, const Vector* k, const Vector* a, const Vector* b) {
        for (int j = 1; j < n; ++j)
            split.segmentHull(k[j - 1], a[j - 1], b[j - 1], k[j], a[j], b[j]);
    });
    split.finish(left, right);
}

int StaticFurFace::expand(ExpansionContext& context, int thread) {
    const int n = primitive->knotCount();
    if (strandBase == -1)
        strandBase = context.reserveIds(hairCount);
    int made = 0;
    furpools::SlotBatch slots(furpools::staticStrands(), hairCount);
    const size_t bytes = sizeof(Vector) * size_t(n);
    forEachHairOf(*this, [&](int i, const Vector* k, const Vector* a, const Vector* b) {
        auto* block = static_cast<Vector*>(primitive->allocKnotBlock(thread));
        if (!block)
            return; // no memory: the hair is left out
        std::memcpy(static_cast<void*>(block), k, bytes);
        std::memcpy(static_cast<void*>(block + n), a, bytes);
        std::memcpy(static_cast<void*>(block + 2 * n), b, bytes);
        if (addStrand<StaticHairStrand>(*this, slots, i, block, thread, block, block + n,
                                        block + 2 * n))
            ++made;
    });
    registerChildren(strandHead, this, context, thread);
    return (n * furbytes::kStaticKnot + furpools::staticStrandBytes()) * made;
}

int StaticFurFace::collapse(ExpansionContext& context, int thread) {
    const int n = primitive->knotCount();
    int count = unregisterChildren(strandHead, context, thread);
    releaseStrands(thread);
    return (n * furbytes::kStaticKnot + furpools::staticStrandBytes()) * count;
}

// Moving faces.

MovingFurFace::~MovingFurFace() {
    dropStrands();
}

void MovingFurFace::init(MovingFurPrimitive* prim, int faceId, int hairs, float t0,
                         const Vector v0[3], const Vector n0[3], float t1, const Vector v1[3],
                         const Vector n1[3]) {
    primitive = prim;
    id = faceId;
    hairCount = hairs;
    time0 = t0;
    time1 = t1;
    for (int i = 0; i < 3; ++i) {
        verts0[i] = v0[i];
        normals0[i] = n0[i];
        verts1[i] = v1[i];
        normals1[i] = n1[i];
    }
}

void MovingFurFace::releaseStrands(int thread) {
    destroyStrands(*this, thread, true);
}

void MovingFurFace::dropStrands() {
    destroyStrands(*this, 0, false);
}

void MovingFurFace::vertsAt(float t, Vector out[3]) const {
    float dt = time1 - time0;
    float f = dt > 0.0f ? (t - time0) / dt : 0.0f;
    for (int i = 0; i < 3; ++i)
        out[i] = verts0[i] + (verts1[i] - verts0[i]) * f;
}

void MovingFurFace::fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) {
    primitive->fillShadeRecord(hit, record);
}

void MovingFurFace::getBBox(MovingBox& box) {
    if (primitive->faceBox(id, box))
        return;
    box.init();
    box.startTime = time0;
    box.endTime = time1;
    const int n = primitive->knotCount();
    const float thickness = primitive->getThickness();
    forEachHairOf(*this, [&](int, const Vector* k0, const Vector* a0, const Vector* b0,
                             const Vector* k1, const Vector* a1, const Vector* b1) {
        float w0 = hairWidening(thickness, a0, b0, n);
        float w1 = hairWidening(thickness, a1, b1, n);
        float w = w0 > w1 ? w0 : w1;
        for (int j = 0; j < n; ++j) {
            Vector base, rate;
            toBaseRate(k0[j], k1[j], time0, time1, base, rate);
            addWidened(box.position, base, w);
            box.velocity.add(rate);
        }
    });
}

void MovingFurFace::splitBBox(int code, float position, MovingBox& left, MovingBox& right) {
    MovingBox box;
    getBBox(box);
    splitMovingOutline(box, code, position, left, right, [&](OutlineSplit& split, bool velocity) {
        const int n = primitive->knotCount();
        Vector prev[3];
        forEachHairOf(*this, [&](int, const Vector* k0, const Vector* a0, const Vector* b0,
                                 const Vector* k1, const Vector* a1, const Vector* b1) {
            for (int j = 0; j < n; ++j) {
                // Base values for the position box, rates for the velocity
                // box.
                Vector cur[3], rate[3];
                toBaseRate(k0[j], k1[j], time0, time1, cur[0], rate[0]);
                toBaseRate(a0[j], a1[j], time0, time1, cur[1], rate[1]);
                toBaseRate(b0[j], b1[j], time0, time1, cur[2], rate[2]);
                if (velocity)
                    for (int c = 0; c < 3; ++c)
                        cur[c] = rate[c];
                if (j > 0)
                    split.segmentHull(prev[0], prev[1], prev[2], cur[0], cur[1], cur[2]);
                for (int c = 0; c < 3; ++c)
                    prev[c] = cur[c];
            }
        });
    });
}

int MovingFurFace::expand(ExpansionContext& context, int thread) {
    const int n = primitive->knotCount();
    if (strandBase == -1)
        strandBase = context.reserveIds(hairCount);
    int made = 0;
    furpools::SlotBatch slots(furpools::movingStrands(), hairCount);
    forEachHairAtBothTimes(
        *primitive, id, hairCount, verts0, normals0, verts1, normals1,
        [&](int i, const Vector* k0, const Vector* a0, const Vector* b0, const Vector* k1,
            const Vector* a1, const Vector* b1) {
            auto* block = static_cast<Vector*>(primitive->allocKnotBlock(thread));
            if (!block)
                return; // no memory: the hair is left out
            // Base arrays, then rate arrays: knots, frame A, frame B each.
            for (int j = 0; j < n; ++j) {
                toBaseRate(k0[j], k1[j], time0, time1, block[j], block[3 * n + j]);
                toBaseRate(a0[j], a1[j], time0, time1, block[n + j], block[4 * n + j]);
                toBaseRate(b0[j], b1[j], time0, time1, block[2 * n + j], block[5 * n + j]);
            }
            if (addStrand<MovingHairStrand>(*this, slots, i, block, thread, time0, time1, block, n))
                ++made;
        });
    registerChildren(strandHead, this, context, thread);
    return (n * furbytes::kMovingKnot + furpools::movingStrandBytes()) * made;
}

int MovingFurFace::collapse(ExpansionContext& context, int thread) {
    const int n = primitive->knotCount();
    int count = unregisterChildren(strandHead, context, thread);
    releaseStrands(thread);
    return (n * furbytes::kMovingKnot + furpools::movingStrandBytes()) * count;
}

} // namespace QUtils
