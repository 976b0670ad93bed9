/*
 * Fur faces turn one mesh triangle into hairs for ray tracing. They come in a static kind and a
 * moving kind that holds the triangle at two times. Each face asks its primitive to generate hair
 * i from its vertices and normals, then uses the knots and frame vectors to bound itself, to split
 * that bound at a plane, or to expand into strands. Expansion copies each hair into a knot block
 * from the primitive and links a strand over it at the head of the face's list; collapse
 * unregisters those strands and frees them. The moving kind stores each value as base plus rate
 * times time, so it equals the first value at time0 and the second at time1.
 */
#include "plugins/fur/FurFace.h"

#include <cstring>

#include "plugins/fur/FurBounds.h"
#include "plugins/fur/FurPools.h"
#include "plugins/fur/FurPrimitive.h"
#include "plugins/fur/HairGeneration.h"
#include "plugins/fur/HairStrand.h"
#include "plugins/fur/MovingFurPrimitive.h"

namespace QUtils {

namespace {

// Room for the arrays of one hair (knots, frame A, frame B), at both times for the moving kind.
constexpr int kHairArrays = 3 * kMaxKnots;

// The larger of the fur's thickness and the radius the hair's frame stands for.
float hairWidening(float thickness, const Vector* a, const Vector* b, int n) {
    // A negative thickness counts as zero. For example, thickness 0.1 with frame radii 0.05 and
    // 0.2 gives 0.2.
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
    // A span of zero or less gives no motion: rate is zero and base is v0. Otherwise base + rate *
    // t is v0 at t0 and v1 at t1; for example, t0 = 1, t1 = 3, v0 = 1 and v1 = 5 give rate 2 and
    // base -1.
    rate = dt > 0.0f ? (v1 - v0) / dt : Vector();
    base = v0 - rate * t0;
}

// Gives every strand's arrays back to the primitive and the strand (with any segment lines it
// still has) back to its pool.
template <class Face, class KnotsOf> void destroyStrands(Face& face, int thread, KnotsOf knotsOf) {
    releaseChildren(face.strandHead, face.strandTail, [&](auto* s) {
        // knotsOf returns the pointer to the start of the block each strand was given, so the
        // whole block goes back.
        face.primitive->freeKnotBlock(knotsOf(*s), thread);
        furpools::destroy(s);
    });
}

// Makes the strand of hair i over its filled knot block and puts it at the head of the face's
// list; without memory for the strand the block goes back and the hair is left out.
template <class Strand, class Face, class... Args>
bool addStrand(Face& face, furpools::SlotBatch& slots, int i, Vector* block, int thread,
               Args... args) {
    // The strand's id is strandBase plus the hair index, not plus the count made, so ids stay the
    // same when earlier hairs are left out.
    auto* s = furpools::make<Strand>(slots, &face, face.strandBase + i, face.primitive, args...);
    if (!s) {
        face.primitive->freeKnotBlock(block, thread);
        return false;
    }
    pushChild(face.strandHead, face.strandTail, s);
    return true;
}

} // namespace

// Static faces.

StaticFurFace::~StaticFurFace() {
    // Any strands still held at destruction go back as thread 0.
    releaseStrands(0);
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
    destroyStrands(*this, thread, [](StaticHairStrand& s) { return static_cast<void*>(s.knots); });
}

void StaticFurFace::fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) {
    primitive->fillShadeRecord(hit, record);
}

void StaticFurFace::getBBox(StaticBox& box) {
    // A box the primitive already has for this face is used as it is; otherwise the box is rebuilt
    // from every hair.
    if (primitive->faceBox(id, box))
        return;
    box.init();
    const int n = primitive->knotCount();
    const float thickness = primitive->getThickness();
    Vector buf[kHairArrays];
    // The three arrays of n entries share one buffer sized for kMaxKnots knots, so knotCount()
    // must not exceed kMaxKnots.
    Vector *k = buf, *a = buf + n, *b = buf + 2 * n;
    for (int i = 0; i < hairCount; ++i) {
        if (!primitive->generateHair(id, i, verts, normals, k, a, b))
            continue;
        // Each hair gets one width, the widest of its knots, and that width is applied to all of
        // its knots.
        float w = hairWidening(thickness, a, b, n);
        for (int j = 0; j < n; ++j)
            addWidened(box, k[j], w);
    }
}

void StaticFurFace::splitBBox(int axis, float position, StaticBox& left, StaticBox& right) {
    // splitAxis keeps the low two bits of the code, and a value of 3 counts as axis 2.
    OutlineSplit split(splitAxis(axis), position);
    const int n = primitive->knotCount();
    Vector buf[kHairArrays];
    Vector *k = buf, *a = buf + n, *b = buf + 2 * n;
    for (int i = 0; i < hairCount; ++i) {
        if (!primitive->generateHair(id, i, verts, normals, k, a, b))
            continue;
        // Edges run only between consecutive knots of the same hair, so a hair with fewer than two
        // knots adds nothing to the split.
        for (int j = 1; j < n; ++j)
            split.frameEdges(k[j - 1], a[j - 1], b[j - 1], k[j], a[j], b[j]);
    }
    split.finish(left, right);
}

int StaticFurFace::expand(ExpansionContext& context, int thread) {
    const int n = primitive->knotCount();
    Vector buf[kHairArrays];
    // Ids are reserved once per face, so an expansion that follows a collapse reuses the same
    // range.
    if (strandBase == -1)
        strandBase = context.reserveIds(hairCount);
    int made = 0;
    furpools::SlotBatch slots(furpools::staticStrands(), hairCount);
    for (int i = 0; i < hairCount; ++i) {
        if (!primitive->generateHair(id, i, verts, normals, buf, buf + n, buf + 2 * n))
            continue;
        auto* block = static_cast<Vector*>(primitive->allocKnotBlock(thread));
        if (!block)
            continue; // no memory: the hair is left out
        // The block holds knots, frame A and frame B back to back, the same layout as buf, and the
        // strand's three pointers are set to those parts.
        std::memcpy(static_cast<void*>(block), buf, sizeof(Vector) * size_t(3 * n));
        if (addStrand<StaticHairStrand>(*this, slots, i, block, thread, block, block + n,
                                        block + 2 * n))
            ++made;
    }
    registerChildren(strandHead, this, context, thread);
    // The figure counts n knots plus one strand for each strand made. collapse reports the same
    // figure for the strands it removes.
    return (n * furbytes::kStaticKnot + furbytes::kStaticStrand) * made;
}

int StaticFurFace::collapse(ExpansionContext& context, int thread) {
    const int n = primitive->knotCount();
    // count is the number of strands unregistered, so this figure matches the one expand reported
    // for them.
    int count = unregisterChildren(strandHead, context, thread);
    releaseStrands(thread);
    return (n * furbytes::kStaticKnot + furbytes::kStaticStrand) * count;
}

// Moving faces.

MovingFurFace::~MovingFurFace() {
    releaseStrands(0);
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
    destroyStrands(*this, thread,
                   [](MovingHairStrand& s) { return static_cast<void*>(s.knotBase); });
}

void MovingFurFace::vertsAt(float t, Vector out[3]) const {
    float dt = time1 - time0;
    // f is 0 at time0 and 1 at time1; a span of zero or less keeps the time0 vertices.
    float f = dt > 0.0f ? (t - time0) / dt : 0.0f;
    for (int i = 0; i < 3; ++i)
        out[i] = verts0[i] + (verts1[i] - verts0[i]) * f;
}

void MovingFurFace::fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) {
    primitive->fillShadeRecord(hit, record);
}

// With withFrames false the frame outputs are null. If the first call fails, the second is not
// made.
bool MovingFurFace::generateBoth(int i, Vector* k0, Vector* a0, Vector* b0, Vector* k1, Vector* a1,
                                 Vector* b1, bool withFrames) {
    // The same face and hair numbers at both times, so the same random draws.
    return primitive->generateHair(id, i, verts0, normals0, k0, withFrames ? a0 : nullptr,
                                   withFrames ? b0 : nullptr) &&
           primitive->generateHair(id, i, verts1, normals1, k1, withFrames ? a1 : nullptr,
                                   withFrames ? b1 : nullptr);
}

void MovingFurFace::getBBox(MovingBox& box) {
    if (primitive->faceBox(id, box))
        return;
    box.init();
    box.startTime = time0;
    box.endTime = time1;
    const int n = primitive->knotCount();
    const float thickness = primitive->getThickness();
    // Room for both times: six arrays of n entries each.
    Vector buf[2 * kHairArrays];
    Vector *k0 = buf, *a0 = buf + n, *b0 = buf + 2 * n;
    Vector *k1 = buf + 3 * n, *a1 = buf + 4 * n, *b1 = buf + 5 * n;
    for (int i = 0; i < hairCount; ++i) {
        if (!generateBoth(i, k0, a0, b0, k1, a1, b1, true))
            continue;
        float w0 = hairWidening(thickness, a0, b0, n);
        float w1 = hairWidening(thickness, a1, b1, n);
        // The larger of the two times' widths widens every base knot of the hair.
        float w = w0 > w1 ? w0 : w1;
        for (int j = 0; j < n; ++j) {
            Vector base, rate;
            toBaseRate(k0[j], k1[j], time0, time1, base, rate);
            addWidened(box.position, base, w);
            // Rates go into the velocity box without widening.
            box.velocity.add(rate);
        }
    }
}

void MovingFurFace::splitBBox(int code, float position, MovingBox& left, MovingBox& right) {
    MovingBox box;
    // The full box is taken first, so left and right keep its times and the part that is not
    // split.
    getBBox(box);
    splitMovingOutline(box, code, position, left, right, [&](OutlineSplit& split, bool velocity) {
        const int n = primitive->knotCount();
        Vector buf[2 * kHairArrays];
        Vector *k0 = buf, *a0 = buf + n, *b0 = buf + 2 * n;
        Vector *k1 = buf + 3 * n, *a1 = buf + 4 * n, *b1 = buf + 5 * n;
        Vector prev[3];
        for (int i = 0; i < hairCount; ++i) {
            if (!generateBoth(i, k0, a0, b0, k1, a1, b1, true))
                continue;
            for (int j = 0; j < n; ++j) {
                // Base values for the position box, rates for the velocity box.
                Vector cur[3], rate[3];
                toBaseRate(k0[j], k1[j], time0, time1, cur[0], rate[0]);
                toBaseRate(a0[j], a1[j], time0, time1, cur[1], rate[1]);
                toBaseRate(b0[j], b1[j], time0, time1, cur[2], rate[2]);
                // For a velocity split, the rates of the knots and frames form the outline in
                // place of the base values.
                if (velocity)
                    for (int c = 0; c < 3; ++c)
                        cur[c] = rate[c];
                // prev carries the previous knot of the same hair. At j = 0 a new hair starts, and
                // no edge joins it to the last hair.
                if (j > 0)
                    split.frameEdges(prev[0], prev[1], prev[2], cur[0], cur[1], cur[2]);
                for (int c = 0; c < 3; ++c)
                    prev[c] = cur[c];
            }
        }
    });
}

int MovingFurFace::expand(ExpansionContext& context, int thread) {
    const int n = primitive->knotCount();
    Vector buf[2 * kHairArrays];
    Vector *k0 = buf, *a0 = buf + n, *b0 = buf + 2 * n;
    Vector *k1 = buf + 3 * n, *a1 = buf + 4 * n, *b1 = buf + 5 * n;
    if (strandBase == -1)
        strandBase = context.reserveIds(hairCount);
    int made = 0;
    furpools::SlotBatch slots(furpools::movingStrands(), hairCount);
    for (int i = 0; i < hairCount; ++i) {
        if (!generateBoth(i, k0, a0, b0, k1, a1, b1, true))
            continue;
        auto* block = static_cast<Vector*>(primitive->allocKnotBlock(thread));
        if (!block)
            continue;
        // Base arrays, then rate arrays: knots, frame A, frame B each.
        for (int j = 0; j < n; ++j) {
            // The block holds 6n vectors: base knots, base A and base B, then rate knots, rate A
            // and rate B, each n long.
            toBaseRate(k0[j], k1[j], time0, time1, block[j], block[3 * n + j]);
            toBaseRate(a0[j], a1[j], time0, time1, block[n + j], block[4 * n + j]);
            toBaseRate(b0[j], b1[j], time0, time1, block[2 * n + j], block[5 * n + j]);
        }
        // The strand gets the two times, the block and n; its rate arrays begin at block + 3n.
        if (addStrand<MovingHairStrand>(*this, slots, i, block, thread, time0, time1, block, n))
            ++made;
    }
    registerChildren(strandHead, this, context, thread);
    return (n * furbytes::kMovingKnot + furbytes::kMovingStrand) * made;
}

int MovingFurFace::collapse(ExpansionContext& context, int thread) {
    const int n = primitive->knotCount();
    int count = unregisterChildren(strandHead, context, thread);
    releaseStrands(thread);
    return (n * furbytes::kMovingKnot + furbytes::kMovingStrand) * count;
}

} // namespace QUtils
