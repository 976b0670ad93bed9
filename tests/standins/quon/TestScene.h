#pragma once
// Test geometry for the ray server: spheres as leaves and clusters as expandable primitives,
// static and moving, described by plain specs so that a brute-force trace can intersect the
// same leaves without the server.
#include "standins/quon/GenericPrimitive.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace quontest {

using QUtils::MovingBox;
using QUtils::RayHitRecord;
using QUtils::StaticBox;
using QUtils::Vector;

struct SphereSpec {
    Vector centre;   // at shutter fraction 0
    Vector velocity; // per unit of shutter fraction (zero for static spheres)
    float radius = 1.0f;
    int key = -1; // stable index of the sphere in its scene
};

struct ClusterSpec {
    std::vector<SphereSpec> spheres;
    std::vector<ClusterSpec> clusters;
};

// Shared bookkeeping of one scene's primitives.
struct SceneLog {
    std::atomic<int> liveChildren{0};
    std::atomic<int> expansions{0};
    std::atomic<int> collapses{0};
    // Set when two expansions or collapses of one node overlapped, or a collapse overlapped
    // anything else under its top-level primitive.
    std::atomic<int> overlaps{0};
    std::atomic<int> collapsesWithoutNotice{0};
};

// Intersects a sphere whose centre at the ray's time is c; the hit rules of every leaf.
inline int intersectSphere(const SphereSpec& s, int id, QUtils::GenericPrimitive* self,
                           RayHitRecord& ray) {
    double t = ray.time;
    double c[3] = {s.centre.x + t * s.velocity.x, s.centre.y + t * s.velocity.y,
                   s.centre.z + t * s.velocity.z};
    double o[3] = {ray.origin.x - c[0], ray.origin.y - c[1], ray.origin.z - c[2]};
    double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    double a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    double b = 2.0 * (d[0] * o[0] + d[1] * o[1] + d[2] * o[2]);
    double cc = o[0] * o[0] + o[1] * o[1] + o[2] * o[2] - double(s.radius) * s.radius;
    double disc = b * b - 4.0 * a * cc;
    if (!(disc >= 0.0) || !(a > 0.0))
        return 0;
    double q = std::sqrt(disc);
    for (double hit : {(-b - q) / (2.0 * a), (-b + q) / (2.0 * a)}) {
        if (!(hit > ray.tMin && hit < ray.tMax && hit < ray.bestDistance))
            continue;
        if (id == ray.skipId && hit < ray.skipDistance + 0.0001)
            continue;
        ray.bestDistance = hit;
        ray.hitPrimitive = self;
        ray.hitId = id;
        ray.hitU = static_cast<float>(o[0] + hit * d[0]);
        ray.hitV = static_cast<float>(o[1] + hit * d[1]);
        ray.hitFlags = 0;
        return 1;
    }
    return 0;
}

inline StaticBox sphereBox(const SphereSpec& s, float t) {
    StaticBox b;
    Vector c = s.centre + t * s.velocity;
    Vector r(s.radius, s.radius, s.radius);
    b.add(c - r);
    b.add(c + r);
    return b;
}

inline MovingBox sphereMovingBox(const SphereSpec& s) {
    MovingBox m;
    m.startTime = 0.0f;
    m.endTime = 1.0f;
    m.position = sphereBox(s, 0.0f);
    m.velocity.add(s.velocity);
    return m;
}

template <class Box> Box boxOf(const SphereSpec& s);
template <> inline StaticBox boxOf<StaticBox>(const SphereSpec& s) {
    return sphereBox(s, 0.0f);
}
template <> inline MovingBox boxOf<MovingBox>(const SphereSpec& s) {
    return sphereMovingBox(s);
}

template <class Box> Box boxOf(const ClusterSpec& spec) {
    Box b;
    for (const auto& s : spec.spheres)
        b.add(boxOf<Box>(s));
    for (const auto& c : spec.clusters)
        b.add(boxOf<Box>(c));
    return b;
}

template <class Box> class Sphere : public QUtils::DynamicPrimitive<Box> {
public:
    Sphere(const SphereSpec& spec, int id) : spec_(spec), id_(id) {}
    int isExpandable() override { return 0; }
    int getMemorySize() override { return 8; }
    Vector getShadingNormal(const RayHitRecord&) override { return Vector(0, 0, 1); }
    Vector getGeometricNormal(const RayHitRecord&) override { return Vector(0, 0, 1); }
    void fillShadeRecord(const RayHitRecord&, QUtils::HitShadeRecord&) override {}
    int intersect(RayHitRecord& ray) override {
        if constexpr (std::is_same_v<Box, MovingBox>) {
            if (!(ray.time >= 0.0f && ray.time <= 1.0f))
                return 0;
        }
        return intersectSphere(spec_, id_, this, ray);
    }
    int getTypeCode() override { return 7; }
    void getBBox(Box& box) override { box = boxOf<Box>(spec_); }
    void splitBBox(int, float, Box& left, Box& right) override { left = right = boxOf<Box>(spec_); }
    int expand(QUtils::ExpansionContext&, int) override { return 0; }
    int collapse(QUtils::ExpansionContext&, int) override { return 0; }
    int id() const { return id_; }
    const SphereSpec& spec() const { return spec_; }

private:
    SphereSpec spec_;
    int id_;
};

// An expandable group: its expansion makes its sub-clusters and spheres and registers them.
template <class Box> class Cluster : public QUtils::DynamicPrimitive<Box> {
public:
    Cluster(const ClusterSpec& spec, SceneLog& log, std::atomic<int>& busy)
        : spec_(spec), log_(log), busy_(busy), box_(boxOf<Box>(spec)) {}
    ~Cluster() override { freeChildren(); }

    int isExpandable() override { return 1; }
    int getMemorySize() override { return 100; }
    Vector getShadingNormal(const RayHitRecord&) override { return Vector(); }
    Vector getGeometricNormal(const RayHitRecord&) override { return Vector(); }
    void fillShadeRecord(const RayHitRecord&, QUtils::HitShadeRecord&) override {}
    int intersect(RayHitRecord&) override { return 0; }
    int getTypeCode() override { return 0; }
    void getBBox(Box& box) override { box = box_; }
    void splitBBox(int, float, Box& left, Box& right) override { left = right = box_; }

    int collapseRequest(RayHitRecord* ray, int thread, QUtils::ExpansionContext& ctx) override {
        noticed_ = true;
        return QUtils::DynamicPrimitive<Box>::collapseRequest(ray, thread, ctx);
    }

    int expand(QUtils::ExpansionContext& ctx, int thread) override {
        Guard guard(*this, false);
        int count = static_cast<int>(spec_.clusters.size() + spec_.spheres.size());
        if (idBase_ < 0)
            idBase_ = ctx.reserveIds(count);
        int k = 0;
        for (const auto& c : spec_.clusters) {
            auto* child = new Cluster(c, log_, busy_);
            clusters_.push_back(child);
            ctx.registerChild(thread, child, this, idBase_ + k++);
        }
        for (const auto& s : spec_.spheres) {
            auto* child = new Sphere<Box>(s, idBase_ + k);
            spheres_.push_back(child);
            ctx.registerChild(thread, child, this, idBase_ + k++);
        }
        log_.liveChildren += count;
        log_.expansions++;
        return 10 * count;
    }

    int collapse(QUtils::ExpansionContext& ctx, int thread) override {
        Guard guard(*this, true);
        if (!noticed_)
            log_.collapsesWithoutNotice++;
        noticed_ = false;
        int count = static_cast<int>(clusters_.size() + spheres_.size());
        for (auto* c : clusters_)
            ctx.unregisterChild(thread, c);
        for (auto* s : spheres_)
            ctx.unregisterChild(thread, s);
        freeChildren();
        log_.collapses++;
        return 10 * count;
    }

    int idBase() const { return idBase_; }

private:
    // Counts what must not overlap: two expansions or collapses of one node, and a collapse
    // with anything else under the same top-level primitive. Expansions of different nodes of
    // one tree may run at once. The tree's counter adds 1 an expansion and 1000 a collapse.
    struct Guard {
        Guard(Cluster& c, bool collapsing)
            : own(c.ownBusy_), busy(c.busy_), log(c.log_), weight(collapsing ? 1000 : 1) {
            if (own.fetch_add(1) != 0)
                log.overlaps++;
            int before = busy.fetch_add(weight);
            if (collapsing ? before != 0 : before >= 1000)
                log.overlaps++;
        }
        ~Guard() {
            own.fetch_sub(1);
            busy.fetch_sub(weight);
        }
        std::atomic<int>& own;
        std::atomic<int>& busy;
        SceneLog& log;
        int weight;
    };

    void freeChildren() {
        log_.liveChildren -= static_cast<int>(clusters_.size() + spheres_.size());
        for (auto* c : clusters_)
            delete c;
        for (auto* s : spheres_)
            delete s;
        clusters_.clear();
        spheres_.clear();
    }

    const ClusterSpec& spec_;
    SceneLog& log_;
    std::atomic<int>& busy_;
    std::atomic<int> ownBusy_{0};
    Box box_;
    int idBase_ = -1;
    bool noticed_ = false;
    std::vector<Cluster*> clusters_;
    std::vector<Sphere<Box>*> spheres_;
};

// A random scene of `tops` top-level clusters, each with `groups` sub-clusters of `perGroup`
// spheres inside the cube [-10, 10]^3. Moving spheres get a velocity.
inline std::vector<ClusterSpec> randomScene(unsigned seed, int tops, int groups, int perGroup,
                                            bool moving) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-10.0f, 10.0f);
    std::uniform_real_distribution<float> off(-2.0f, 2.0f);
    std::uniform_real_distribution<float> rad(0.1f, 0.6f);
    std::uniform_real_distribution<float> vel(-1.5f, 1.5f);
    std::vector<ClusterSpec> scene(static_cast<size_t>(tops));
    int key = 0;
    for (auto& top : scene) {
        top.clusters.resize(static_cast<size_t>(groups));
        for (auto& group : top.clusters) {
            Vector centre(pos(rng), pos(rng), pos(rng));
            for (int i = 0; i < perGroup; ++i) {
                SphereSpec s;
                s.centre = centre + Vector(off(rng), off(rng), off(rng));
                s.radius = rad(rng);
                if (moving)
                    s.velocity = Vector(vel(rng), vel(rng), vel(rng));
                s.key = key++;
                group.spheres.push_back(s);
            }
        }
        // A loose sphere directly under the top-level cluster.
        SphereSpec loose;
        loose.centre = Vector(pos(rng), pos(rng), pos(rng));
        loose.radius = rad(rng);
        loose.key = key++;
        top.spheres.push_back(loose);
    }
    return scene;
}

} // namespace quontest

namespace quontest {

inline void collectSpheres(const ClusterSpec& c, std::vector<SphereSpec>& out) {
    for (const auto& s : c.spheres)
        out.push_back(s);
    for (const auto& sub : c.clusters)
        collectSpheres(sub, out);
}

} // namespace quontest
