#include "plugins/fur/hair/HairGeneration.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "plugins/fur/hair/HairRandomStream.h"
#include "plugins/fur/hair/HairSine.h"

namespace QUtils {

namespace {

constexpr uint32_t kRootSeedStep = 82093u;
constexpr uint32_t kHairSeedStep = 84903249u;
constexpr float kPi = 3.1415927f;

// The correctly rounded square root std::sqrt gives, without the library call compilers keep
// beside the instruction for a negative argument's error report: every argument here is a sum
// of squares, and that call would make every float value live across it leave its register.
[[gnu::always_inline]] inline float sqrtOf(float s) {
#if defined(__SSE__)
    asm("sqrtss %0, %0" : "+x"(s));
    return s;
#else
    return std::sqrt(s);
#endif
}

[[gnu::always_inline]] inline float lengthOf(const Vector& v) {
    return sqrtOf(dot(v, v));
}

// A vector held as the first three of four lanes, for the frame's chain of cross products and
// normalisations: every lane gets the same single-precision operations in the same order as
// the Vector code would, and the three divisions of a normalisation become one.
typedef float Lanes __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lanes lanesOf(const Vector& v) {
    return Lanes{v.x, v.y, v.z, 0.0f};
}

[[gnu::always_inline]] inline Vector vectorOf(Lanes v) {
    return Vector(v[0], v[1], v[2]);
}

// a * b_yzx - a_yzx * b holds the cross product's z, x, y, each lane made of the same two
// products and difference as a.y * b.z - a.z * b.y makes x: one shuffle back, three in all
// instead of four.
[[gnu::always_inline]] inline Lanes cross(Lanes a, Lanes b) {
    const Lanes ayzx = __builtin_shufflevector(a, a, 1, 2, 0, 3);
    const Lanes byzx = __builtin_shufflevector(b, b, 1, 2, 0, 3);
    const Lanes zxy = a * byzx - ayzx * b;
    return __builtin_shufflevector(zxy, zxy, 1, 2, 0, 3);
}

// v / |v| when |v| is at least 1e-6, else v as it is.
[[gnu::always_inline]] inline Lanes normalizedAboveEpsilon(Lanes v) {
    const Lanes squares = v * v;
    const float l = sqrtOf((squares[0] + squares[1]) + squares[2]);
    return l >= 1e-6f ? v / l : v;
}

// Turns the direction d by step for the directions from..to - 1, each normalised and kept in
// out; false when one is (nearly) zero or not a number, which drops the hair.
[[gnu::always_inline]] inline bool turnDirections(Lanes& d, Lanes step, Lanes* out, int from,
                                                  int to) {
    for (int i = from; i < to; ++i) {
        d = d + step;
        const Lanes squares = d * d;
        const float l = sqrtOf((squares[0] + squares[1]) + squares[2]);
        if (!(l >= 1e-6f))
            return false;
        d = d / l;
        out[i] = d;
    }
    return true;
}

// out[i] = the first three lanes of v, for i up to last: below it with one 16-byte store whose
// fourth lane lands on out[i + 1], written later.
[[gnu::always_inline]] inline void storeVector(Vector* out, int i, int last, Lanes v) {
    static_assert(sizeof(Vector) == 12 && sizeof(Lanes) == 16);
    if (i < last)
        std::memcpy(static_cast<void*>(out + i), &v, sizeof v);
    else
        out[i] = vectorOf(v);
}

// The root from the root stream's two draws: uniform over the triangle.
[[gnu::always_inline]] inline Vector rootFromDraws(float u1, double u2) {
    double z = 1.0 - std::sqrt(u2);
    double y = u1 * (1.0 - z);
    double x = (1.0 - z) - y;
    return Vector(float(x), float(y), float(z));
}

} // namespace

int clampNumKnots(int numKnots) {
    return numKnots < kMinKnots ? kMinKnots : (numKnots > kMaxKnots ? kMaxKnots : numKnots);
}

int hairBatchSize(int numKnots) {
    return kHairBatchVectors / (3 * clampNumKnots(numKnots));
}

int32_t hairRootSeed(int face, int hair) {
    return int32_t(uint32_t(face) + uint32_t(hair) * kRootSeedStep);
}

int32_t hairStreamSeed(int face, int hair) {
    return int32_t(uint32_t(face) + uint32_t(hair) * kHairSeedStep);
}

Vector hairRootBarycentric(int face, int hair) {
    HairRandomStream rs(hairRootSeed(face, hair));
    float u1 = float(rs.draw());
    double u2 = rs.draw();
    return rootFromDraws(u1, u2);
}

namespace {

// What remains of a hair once its last draw is made: its cross-section frame, carried along
// the hair from knot to knot so that it does not twist. That chain is arithmetic alone, one
// operation waiting for the one before, so a batch runs it a knot or so at a time under the
// next hair's sine calls; every knot gets the same operations in the same order either way.
struct PendingFrames {
    Lanes a = {};
    // The knots, as lanes.
    const Lanes* points = nullptr;
    Vector* frameA = nullptr;
    Vector* frameB = nullptr;
    float thick = 0.0f;
    // Knots done.
    int next = 0;
    // 0: nothing pending.
    int n = 0;
};

// Carries the frame up to knot `to` (at most the hair's last).
[[gnu::always_inline]] inline void advanceFrames(PendingFrames& p, int to) {
    const int n = p.n;
    const int end = to < n ? to : n;
    const Lanes* points = p.points;
    Lanes a = p.a;
    for (int k = p.next; k < end; ++k) {
        const Lanes t = points[k + 1 < n ? k + 1 : k] - points[k > 0 ? k - 1 : k];
        const Lanes f = normalizedAboveEpsilon(cross(a, t));
        const Lanes h = normalizedAboveEpsilon(cross(t, f));
        storeVector(p.frameA, k, n - 1, f * p.thick);
        storeVector(p.frameB, k, n - 1, h * p.thick);
        a = h;
    }
    p.a = a;
    if (end > p.next)
        p.next = end;
}

// A hair's sine calls after which a batch has carried the frame of the hair before to its end.
constexpr int kFrameSlots = 11;

// Carries the frame on before sine call `slot` of the next hair.
[[gnu::always_inline]] inline void carryFrames(PendingFrames& p, int slot) {
    advanceFrames(p, (p.n * (slot + 1) + kFrameSlots - 1) / kFrameSlots);
}

[[gnu::always_inline]] inline void finishFrames(PendingFrames& p) {
    advanceFrames(p, p.n);
    p.n = 0;
}

// The face's axes, the same for all its hairs: E1 along the first edge, E2 in the face plane
// across it (the unnormalised edges e1 and e2 beside them). A degenerate face gives axes that
// are not numbers, which drops its hairs.
struct FaceAxes {
    explicit FaceAxes(const Vector verts[3])
        : e1(verts[1] - verts[0]), e2(verts[2] - verts[0]), ax1(e1 / lengthOf(e1)) {
        const Vector c = cross(e2, e1);
        const Vector across = cross(c, ax1);
        ax2 = across / lengthOf(across);
    }
    Vector e1, e2, ax1, ax2;
};

// A hair's first draws, which need nothing but its numbers: both streams' seedings, the
// root's two draws and the density draw, the streams alternating (so two sine chains run at
// once). A batch draws them for the next hair between the current one's later draws: up to
// three chains of calls then run side by side.
struct HairHead {
    HairHead(int f, int h, int steps = 0) : face(f), hair(h), done(steps) {}
    int face, hair;
    // Steps made (0..kHeadSteps); one sine call each.
    int done;
    HairRandomStream roots, rs;
    float u1 = 0.0f;
    double density = 0.0;
    double u2 = 0.0;
};

constexpr int kHeadSteps = 5;

// Step `step` of the head, if it is the next one to make.
[[gnu::always_inline]] inline void headStep(HairHead& h, int step) {
    if (h.done != step)
        return;
    switch (step) {
    case 0:
        h.roots.seed(hairRootSeed(h.face, h.hair));
        break;
    case 1:
        h.rs.seed(hairStreamSeed(h.face, h.hair));
        break;
    case 2:
        h.u1 = float(h.roots.draw());
        break;
    case 3:
        // Drawn even without a map, so the later draws do not depend on one being set.
        h.density = h.rs.draw();
        break;
    default:
        h.u2 = h.roots.draw();
        break;
    }
    h.done = step + 1;
}

[[gnu::always_inline]] inline void finishHead(HairHead& h) {
    for (int step = 0; step < kHeadSteps; ++step)
        headStep(h, step);
}

// Where a hair's six later draws come from: its stream; its stream, kept for the same hair at
// another time of a moving face; or those kept.
struct StreamDraws {
    HairRandomStream& rs;
    double draw(int) { return rs.draw(); }
};
struct RecordingDraws {
    HairRandomStream& rs;
    double values[6] = {};
    double draw(int i) { return values[i] = rs.draw(); }
};
struct RecordedDraws {
    const double* values;
    double draw(int i) { return values[i]; }
};

// The frames of a moving face's hair at its two times, carried side by side.
struct PendingPair {
    PendingFrames at0, at1;
};

[[gnu::always_inline]] inline void carryFrames(PendingPair& p, int slot) {
    carryFrames(p.at0, slot);
    carryFrames(p.at1, slot);
}

// Everything of a hair after its head (drawn) but its frame chain, which it leaves in `mine`
// (nothing with no frame arrays or a dropped hair). Beside its own six sine calls it makes the
// steps of the head of the next hair (`next`; none when that is drawn already), and before
// each of those eleven calls it carries `earlier`'s frame an eleventh of the way on: the sine
// chains wait on their calls, so that arithmetic runs beside them. A dropped hair returns with
// `next` unfinished. scratch holds n lanes: the directions, then the knots for the frame.
template <class Draws, class Earlier>
[[gnu::always_inline]] inline int
drawTail(HairGenerator& gen, HairMapper& mapper, const Vector verts[3], const Vector normals[3],
         const FaceAxes& axes, HairHead& head, HairHead& next, Draws& draws, Lanes* scratch,
         Vector* knots, Vector* frameA, Vector* frameB, Earlier& earlier, PendingFrames& mine) {
    const int n = gen.getNumKnots();
    const int face = head.face;
    const Vector b = rootFromDraws(head.u1, head.u2);

    const Vector root = b.x * verts[0] + b.y * verts[1] + b.z * verts[2];
    const Vector normal = b.x * normals[0] + b.y * normals[1] + b.z * normals[2];

    if (head.density >= mapper.mapDensity(face, b, root, normal))
        return 0;

    Vector d0 = mapper.mapInitialDirection(face, b, root, normal, verts);
    float l0 = lengthOf(d0);
    if (!(l0 >= 1e-8f))
        return 0;
    d0 = d0 / l0;

    Vector db = mapper.mapDirection(face, b, root, normal, verts);
    const float dv = gen.getDirectionVar();

    carryFrames(earlier, 0);
    headStep(next, 0);
    carryFrames(earlier, 1);
    double r1 = draws.draw(0);
    carryFrames(earlier, 2);
    headStep(next, 1);
    carryFrames(earlier, 3);
    double r2 = draws.draw(1);
    db = db + float((r1 - 0.5) * dv) * axes.ax1 + float((r2 - 0.5) * dv) * axes.ax2;
    float lb = lengthOf(db);
    if (!(lb >= 1e-8f))
        return 0;
    db = db / lb;

    const float gv = gen.getGravityVar();
    Vector g = gen.getGravity();
    carryFrames(earlier, 4);
    headStep(next, 2);
    carryFrames(earlier, 5);
    double r3 = draws.draw(2);
    g = g * float((1.0f - gv) + gv * r3);
    g = g * mapper.mapGravity(face, b, root, normal) / float(n - 1);

    // Directions: every segment turns the direction by the same step. They need neither the
    // length nor the thickness, so they are worked out a third at a time before each of the
    // draws that remain: that chain of arithmetic then runs under the sine calls instead of
    // after them. Each waits in the scratch lanes for its point; a hair dropped by a later test
    // ignores them.
    const float bend = gen.getBend() * mapper.mapBend(face, b, root, normal);
    const Lanes stepDir = lanesOf(bend * ((db - normal) + g));
    Lanes d = lanesOf(d0);
    if (!turnDirections(d, stepDir, scratch, 0, n / 3))
        return 0;

    const float lv = gen.getLengthVar();
    float len = gen.getLength();
    carryFrames(earlier, 6);
    headStep(next, 3);
    carryFrames(earlier, 7);
    double r4 = draws.draw(3);
    len = float(len * ((1.0f - lv) + lv * r4)) * mapper.mapLength(face, b, root, db);
    if (!(len >= 1e-12f))
        return 0;
    if (!turnDirections(d, stepDir, scratch, n / 3, 2 * n / 3))
        return 0;

    const float tv = gen.getThicknessVar();
    float thick = gen.getThickness();
    carryFrames(earlier, 8);
    headStep(next, 4);
    carryFrames(earlier, 9);
    float r5 = float(draws.draw(4));
    thick = thick * ((1.0f - tv) + tv * r5) * mapper.mapThickness(face, b, root, normal);
    if (!(thick >= 1e-6f))
        return 0;
    if (!turnDirections(d, stepDir, scratch, 2 * n / 3, n))
        return 0;

    // Knots: the root, then one segment of L / (n - 1) along each direction in turn.
    const float segment = len / float(n - 1);
    Lanes p = lanesOf(root);
    for (int i = 0; i < n; ++i) {
        const Lanes dir = scratch[i];
        scratch[i] = p;
        storeVector(knots, i, n - 1, p);
        p = p + dir * segment;
    }
    if (!frameA || !frameB)
        return 1;

    // The frame starts from a random direction in the face plane made of the unnormalised
    // edges.
    carryFrames(earlier, 10);
    double r6 = draws.draw(5);
    float angle = float(2.0 * r6 * kPi);
    float cosA, sinA;
    hairFrameCosSin(angle, cosA, sinA);
    mine.a = lanesOf(axes.e1 * cosA + axes.e2 * sinA);
    mine.points = scratch;
    mine.frameA = frameA;
    mine.frameB = frameB;
    mine.thick = thick;
    mine.next = 0;
    mine.n = n;
    return 1;
}

// A batch that makes no hair: all flags false.
int noHairs(bool* exists, int count) {
    for (int j = 0; j < count; ++j)
        exists[j] = false;
    return 0;
}

} // namespace

int generateHair(HairGenerator& gen, HairMapper& mapper, int face, int hair, const Vector verts[3],
                 const Vector normals[3], Vector* knots, Vector* frameA, Vector* frameB) {
    // A hair needs one segment at least; fewer knots leave nothing to divide its length by.
    if (gen.getNumKnots() < kMinKnots || !knots)
        return 0;
    HairHead head(face, hair);
    finishHead(head);
    HairHead none(face, hair, kHeadSteps);
    Lanes scratch[kMaxKnots];
    PendingFrames before, mine;
    StreamDraws draws{head.rs};
    const int made = drawTail(gen, mapper, verts, normals, FaceAxes(verts), head, none, draws,
                              scratch, knots, frameA, frameB, before, mine);
    finishFrames(mine);
    return made;
}

int generateHairs(HairGenerator& gen, HairMapper& mapper, int face, int first, int count,
                  const Vector verts[3], const Vector normals[3], Vector* knots, Vector* frameA,
                  Vector* frameB, bool* exists) {
    const int n = gen.getNumKnots();
    if (n < kMinKnots || !knots)
        return noHairs(exists, count);
    if (count <= 0)
        return 0;
    const bool frames = frameA && frameB;
    const FaceAxes axes(verts);
    // Hair j's tail makes hair j + 1's head and carries hair j - 1's frame.
    HairHead head(face, first);
    finishHead(head);
    Lanes scratch[2][kMaxKnots];
    PendingFrames earlier;
    int made = 0;
    for (int j = 0; j < count; ++j) {
        const ptrdiff_t at = ptrdiff_t(j) * n;
        HairHead next(face, first + j + 1, j + 1 < count ? 0 : kHeadSteps);
        PendingFrames mine;
        StreamDraws draws{head.rs};
        const int ok = drawTail(gen, mapper, verts, normals, axes, head, next, draws,
                                scratch[j & 1], knots + at, frames ? frameA + at : nullptr,
                                frames ? frameB + at : nullptr, earlier, mine);
        finishHead(next);
        finishFrames(earlier);
        earlier = mine;
        head = next;
        exists[j] = ok != 0;
        made += ok;
    }
    finishFrames(earlier);
    return made;
}

int generateHairsAtTwoTimes(HairGenerator& gen, HairMapper& mapper, int face, int first, int count,
                            const HairTime& t0, const HairTime& t1, bool* exists) {
    const int n = gen.getNumKnots();
    if (n < kMinKnots || !t0.knots || !t1.knots)
        return noHairs(exists, count);
    if (count <= 0)
        return 0;
    const bool frames = t0.frameA && t0.frameB && t1.frameA && t1.frameB;
    const FaceAxes axes0(t0.verts), axes1(t1.verts);
    // As in generateHairs, with the draws of each hair's first time kept for its second.
    HairHead head(face, first);
    finishHead(head);
    Lanes scratch[2][2][kMaxKnots];
    PendingPair earlier;
    int made = 0;
    for (int j = 0; j < count; ++j) {
        const ptrdiff_t at = ptrdiff_t(j) * n;
        HairHead next(face, first + j + 1, j + 1 < count ? 0 : kHeadSteps);
        PendingPair mine;
        RecordingDraws draws{head.rs};
        int ok = drawTail(gen, mapper, t0.verts, t0.normals, axes0, head, next, draws,
                          scratch[j & 1][0], t0.knots + at, frames ? t0.frameA + at : nullptr,
                          frames ? t0.frameB + at : nullptr, earlier, mine.at0);
        finishHead(next);
        if (ok) {
            HairHead none(face, first + j, kHeadSteps);
            RecordedDraws kept{draws.values};
            PendingFrames nothing;
            ok = drawTail(gen, mapper, t1.verts, t1.normals, axes1, head, none, kept,
                          scratch[j & 1][1], t1.knots + at, frames ? t1.frameA + at : nullptr,
                          frames ? t1.frameB + at : nullptr, nothing, mine.at1);
        }
        finishFrames(earlier.at0);
        finishFrames(earlier.at1);
        earlier = mine;
        head = next;
        exists[j] = ok != 0;
        made += ok;
    }
    finishFrames(earlier.at0);
    finishFrames(earlier.at1);
    return made;
}

float hairCoordinate(int segment, float f, int numKnots) {
    return ((1.0f - f) * float(segment) + f * float(segment + 1)) / float(numKnots);
}

} // namespace QUtils
