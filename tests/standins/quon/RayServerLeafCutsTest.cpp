// Leaves under grouped siblings that lean across their boxes are cut into parts through their
// own splits: the group's hierarchy holds more references than leaves, rays find the same
// hits as a brute-force trace of every leaf, and leaves that refuse splits are never asked.
#include "standins/quon/RayServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using QUtils::ExpansionContext;
using QUtils::RayHitRecord;
using QUtils::RayServer;
using QUtils::StaticBox;
using QUtils::StaticPrimitive;
using QUtils::Vector;

// A flat strip in the plane z = height: the points within `half` of the segment a-b (x, y).
struct StripSpec {
    float ax, ay, bx, by, height, half;
};

// Distance from (x, y) to the strip's segment.
float distanceToSegment(const StripSpec& s, float x, float y) {
    // The point is projected onto the segment as a parameter u, which is clamped to [0, 1] so that
    // points past an end measure to that end. A zero-length segment uses u = 0, its point a.
    // Example: segment (0,0)-(4,0) and point (6,1) give u = 24/16 = 1.5, clamped to 1, so the
    // distance is sqrt(4 + 1) ≈ 2.24.
    const float dx = s.bx - s.ax, dy = s.by - s.ay;
    const float length2 = dx * dx + dy * dy;
    float u = length2 > 0.0f ? ((x - s.ax) * dx + (y - s.ay) * dy) / length2 : 0.0f;
    u = std::clamp(u, 0.0f, 1.0f);
    const float px = s.ax + u * dx - x, py = s.ay + u * dy - y;
    return std::sqrt(px * px + py * py);
}

// The strip's distance along the ray, or a negative value when the ray misses it.
double stripHit(const StripSpec& s, const RayHitRecord& ray) {
    // A ray parallel to the plane never meets the strip.
    if (ray.direction.z == 0.0f)
        return -1.0;
    // t must lie strictly between tMin and bestDistance, so a strip at the same distance as an
    // earlier hit is not taken. Example: origin z = 20, direction z = -1 and height 3 give t = 17.
    const double t = (double(s.height) - double(ray.origin.z)) / double(ray.direction.z);
    if (!(t > ray.tMin && t < ray.bestDistance))
        return -1.0;
    const float x = float(ray.origin.x + t * ray.direction.x);
    const float y = float(ray.origin.y + t * ray.direction.y);
    return distanceToSegment(s, x, y) <= s.half ? t : -1.0;
}

// The box of the segment's part with `axis` coordinate in [lo, hi], grown by the half-width.
StaticBox partBox(const StripSpec& s, int axis, float lo, float hi) {
    // u0 and u1 are the segment parameters at which the axis coordinate reaches lo and hi, clamped
    // to the segment. Example: a = 0, b = 4, lo = 1, hi = 3 give u0 = 0.25, u1 = 0.75. A segment
    // that is constant on the axis is taken whole if it lies in [lo, hi], and otherwise the
    // default box is returned.
    StaticBox box;
    const float a = axis == 0 ? s.ax : s.ay, b = axis == 0 ? s.bx : s.by;
    const float u0 = a == b ? 0.0f : std::clamp((lo - a) / (b - a), 0.0f, 1.0f);
    const float u1 = a == b ? 1.0f : std::clamp((hi - a) / (b - a), 0.0f, 1.0f);
    if (a == b && !(a >= lo && a <= hi))
        return box;
    // The strip is straight, so growing both end points by the half-width in x and y covers the
    // whole part; z gets no depth here.
    for (float u : {u0, u1}) {
        const Vector p(s.ax + u * (s.bx - s.ax), s.ay + u * (s.by - s.ay), s.height);
        box.add(p - Vector(s.half, s.half, 0.0f));
        box.add(p + Vector(s.half, s.half, 0.0f));
    }
    return box;
}

// The whole strip's box: a strip lies in its plane, and the box keeps a little depth.
StaticBox stripBox(const StripSpec& s) {
    // The wide limits take the whole segment, and the 1e-3 in z gives the flat strip's box some
    // depth.
    StaticBox box = partBox(s, 0, -1e30f, 1e30f);
    box.pmin.z -= 1e-3f;
    box.pmax.z += 1e-3f;
    return box;
}

struct Log {
    std::atomic<int> splitsAsked{0};
};

class Strip : public StaticPrimitive {
public:
    Strip(const StripSpec& spec, int id, bool splittable, Log& log)
        : spec_(spec), id_(id), splittable_(splittable), log_(log) {}
    int isExpandable() override { return 0; }
    int getMemorySize() override { return 8; }
    Vector getShadingNormal(const RayHitRecord&) override { return Vector(0, 0, 1); }
    Vector getGeometricNormal(const RayHitRecord&) override { return Vector(0, 0, 1); }
    void fillShadeRecord(const RayHitRecord&, QUtils::HitShadeRecord&) override {}
    // The record is only written on a hit inside the ray's range, so a later, nearer strip
    // replaces an earlier one.
    int intersect(RayHitRecord& ray) override {
        const double t = stripHit(spec_, ray);
        if (t < 0.0)
            return 0;
        ray.bestDistance = t;
        ray.hitPrimitive = this;
        ray.hitId = id_;
        return 1;
    }
    int getTypeCode() override { return 11; }
    // The test expects splitBBox never to be called when this returns 0.
    int canSplitBBox() override { return splittable_ ? 1 : 0; }
    void getBBox(StaticBox& box) override { box = stripBox(spec_); }
    // Every point of the strip on one side of the plane lies within the half-width of the
    // segment's part that reaches the half-width beyond the plane.
    void splitBBox(int axis, float position, StaticBox& left, StaticBox& right) override {
        log_.splitsAsked++;
        const StaticBox whole = stripBox(spec_);
        left = right = whole;
        // The strip lies entirely at its height, so one side keeps the whole box and the other is
        // emptied; a height equal to the position stays on the left.
        if (axis == 2) {
            (spec_.height <= position ? right : left) = StaticBox();
            return;
        }
        // A point of the strip on one side of the plane can have its nearest segment point up to
        // the half-width across it, so each side takes the segment's part reaching that far
        // beyond. z is then restored from the whole box, because partBox gives none.
        left = partBox(spec_, axis, -1e30f, position + spec_.half);
        right = partBox(spec_, axis, position - spec_.half, 1e30f);
        for (StaticBox* b : {&left, &right}) {
            if (b->isEmpty())
                continue;
            b->pmin.z = whole.pmin.z;
            b->pmax.z = whole.pmax.z;
        }
        // Each side is then clipped at the plane. Example: a segment from x 0 to 4, half 0.1, cut
        // at 2: the left part's box spans -0.1 to 2.2 and is clipped to 2.
        QUtils::component(left.pmax, axis) = std::min(QUtils::component(left.pmax, axis), position);
        QUtils::component(right.pmin, axis) =
            std::max(QUtils::component(right.pmin, axis), position);
    }
    int expand(ExpansionContext&, int) override { return 0; }
    int collapse(ExpansionContext&, int) override { return 0; }

private:
    StripSpec spec_;
    int id_;
    bool splittable_;
    Log& log_;
};

// An expandable patch of strips, or the field of patches above them.
class Parent : public StaticPrimitive {
public:
    Parent(std::vector<StripSpec> strips, int firstId, bool splittable, Log& log)
        : strips_(std::move(strips)), firstId_(firstId), splittable_(splittable), log_(log) {
        for (const StripSpec& s : strips_)
            box_.add(stripBox(s));
    }
    // The log is taken from the first patch, so the vector must not be empty.
    explicit Parent(std::vector<std::unique_ptr<Parent>> patches)
        : firstId_(0), splittable_(false), log_(patches.front()->log_),
          patches_(std::move(patches)) {
        for (const auto& p : patches_)
            box_.add(p->box_);
    }
    int isExpandable() override { return 1; }
    int getMemorySize() override { return 16; }
    Vector getShadingNormal(const RayHitRecord&) override { return Vector(); }
    Vector getGeometricNormal(const RayHitRecord&) override { return Vector(); }
    void fillShadeRecord(const RayHitRecord&, QUtils::HitShadeRecord&) override {}
    int intersect(RayHitRecord&) override { return 0; }
    int getTypeCode() override { return 12; }
    void getBBox(StaticBox& box) override { box = box_; }
    void splitBBox(int, float, StaticBox& left, StaticBox& right) override { left = right = box_; }
    // The field registers its patches; a patch registers one new Strip per spec with ids firstId +
    // i. The 8 per strip returned matches Strip::getMemorySize, and the field returns 0 since it
    // holds no strips.
    int expand(ExpansionContext& ctx, int thread) override {
        for (const auto& p : patches_)
            ctx.registerChild(thread, p.get(), this, 0);
        for (size_t i = 0; i < strips_.size(); ++i) {
            children_.push_back(
                std::make_unique<Strip>(strips_[i], firstId_ + int(i), splittable_, log_));
            ctx.registerChild(thread, children_.back().get(), this, firstId_ + int(i));
        }
        return 8 * int(strips_.size());
    }
    // The same children are unregistered; only the strips are freed, while the patches stay owned
    // by the field.
    int collapse(ExpansionContext& ctx, int thread) override {
        for (const auto& p : patches_)
            ctx.unregisterChild(thread, p.get());
        for (const auto& c : children_)
            ctx.unregisterChild(thread, c.get());
        children_.clear();
        return 8 * int(strips_.size());
    }

private:
    std::vector<StripSpec> strips_;
    int firstId_;
    bool splittable_;
    Log& log_;
    std::vector<std::unique_ptr<Parent>> patches_;
    std::vector<std::unique_ptr<Strip>> children_;
    StaticBox box_;
};

// 64 patches form an 8 by 8 grid of 4-unit cells, 32 by 32 in all, with 12 strips each: 768
// leaves, traced by 64 by 64 rays.
constexpr int kPatches = 64, kStripsAPatch = 12, kGrid = 64;

// Strips that run across their patch at every angle, at random heights.
std::vector<StripSpec> field() {
    // The fixed seed makes every call return the same strips, so the brute-force trace and
    // traceField see one field.
    std::mt19937 random(5u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<StripSpec> strips;
    for (int p = 0; p < kPatches; ++p) {
        // Example: patch 10 sits at x0 = 8, y0 = 4. A strip reaches up to 4 from its centre, so
        // leaves stick out of their patch's cell.
        const float x0 = float(p % 8) * 4.0f, y0 = float(p / 8) * 4.0f;
        for (int k = 0; k < kStripsAPatch; ++k) {
            const float angle = unit(random) * 3.14159f;
            const float cx = x0 + 4.0f * unit(random), cy = y0 + 4.0f * unit(random);
            const float reach = 1.0f + 3.0f * unit(random);
            strips.push_back({cx - reach * std::cos(angle), cy - reach * std::sin(angle),
                              cx + reach * std::cos(angle), cy + reach * std::sin(angle),
                              1.0f + 5.0f * unit(random), 0.05f + 0.1f * unit(random)});
        }
    }
    return strips;
}

RayHitRecord rayAt(int index) {
    RayHitRecord ray;
    // Ray i starts above the middle of grid cell (i % 64, i / 64); index 0 gives x = y = 0.25.
    const float x = 32.0f * (float(index % kGrid) + 0.5f) / kGrid;
    const float y = 32.0f * (float(index / kGrid) + 0.5f) / kGrid;
    // Slanted a little, so that rays cross the strips' boxes at an angle.
    ray.setRay(Vector(x - 1.0f, y + 0.5f, 20.0f), Vector(0.1f, -0.05f, -1.0f), 0.0, 1e18, 0.0f);
    return ray;
}

struct Outcome {
    std::vector<double> distances;
    std::vector<int> ids;
    QUtils::RayServerStats stats;
    int splitsAsked = 0;
};

// Patch p holds strips p*12 to p*12+11 with the same ids as the brute-force indices, so hits can
// be compared id by id.
Outcome traceField(bool splittable) {
    const std::vector<StripSpec> strips = field();
    Log log;
    std::vector<std::unique_ptr<Parent>> patches;
    for (int p = 0; p < kPatches; ++p)
        patches.push_back(std::make_unique<Parent>(
            std::vector<StripSpec>(strips.begin() + p * kStripsAPatch,
                                   strips.begin() + (p + 1) * kStripsAPatch),
            p * kStripsAPatch, splittable, log));
    Parent top(std::move(patches));
    RayServer server;
    EXPECT_EQ(server.addStaticPrimitive(&top, 0, 0), 1);
    Outcome out;
    for (int i = 0; i < kGrid * kGrid; ++i) {
        RayHitRecord ray = rayAt(i);
        // Each ray gets its own scope on thread 0.
        RayServer::RayScope scope(server, 0);
        server.traceRay(ray, 0);
        out.distances.push_back(ray.hasHit() ? ray.bestDistance : -1.0);
        out.ids.push_back(ray.hasHit() ? ray.hitId : -1);
    }
    out.stats = server.stats();
    out.splitsAsked = log.splitsAsked.load();
    // The server is cleared before the local primitives it refers to are destroyed on return.
    server.clear();
    return out;
}

TEST(RayServerLeafCuts, LeaningLeavesAreCutAndEveryHitIsKept) {
    const std::vector<StripSpec> strips = field();
    Outcome brute;
    for (int i = 0; i < kGrid * kGrid; ++i) {
        RayHitRecord ray = rayAt(i);
        int id = -1;
        // bestDistance shrinks with each hit, so the last strip accepted is the nearest; since the
        // test is strict, on equal distances the lowest index wins.
        for (size_t k = 0; k < strips.size(); ++k) {
            const double t = stripHit(strips[k], ray);
            if (t >= 0.0) {
                ray.bestDistance = t;
                id = int(k);
            }
        }
        brute.distances.push_back(id >= 0 ? ray.bestDistance : -1.0);
        brute.ids.push_back(id);
    }
    // At least a quarter of the 4096 rays must hit, or the comparison would prove little.
    ASSERT_GT(std::count_if(brute.ids.begin(), brute.ids.end(), [](int id) { return id >= 0; }),
              kGrid * kGrid / 4)
        << "the field should be hit often";

    for (bool splittable : {true, false}) {
        SCOPED_TRACE(splittable ? "splittable leaves" : "leaves that refuse splits");
        const Outcome got = traceField(splittable);
        EXPECT_EQ(got.ids, brute.ids);
        EXPECT_EQ(got.distances, brute.distances);
        const int64_t leaves = int64_t(kPatches) * kStripsAPatch;
        EXPECT_EQ(got.stats.children, kPatches + leaves);
        if (splittable) {
            EXPECT_GT(got.splitsAsked, 0);
            // Each part of a cut leaf is a separate reference, so with splits the references
            // exceed the 832 children by more than a quarter of the 768 leaves; without splits
            // there is exactly one per child.
            EXPECT_GT(got.stats.childReferences, kPatches + leaves + leaves / 4)
                << "strips across their boxes are cut into parts";
        } else {
            EXPECT_EQ(got.splitsAsked, 0);
            EXPECT_EQ(got.stats.childReferences, kPatches + leaves);
        }
    }
}

} // namespace
