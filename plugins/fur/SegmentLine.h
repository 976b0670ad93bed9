#pragma once
// Segment lines: the leaves of the fur's ray-traced tree, one knot-to-knot piece of a hair,
// intersected as a ribbon turned towards the ray (plugins/fur/Ribbon.h) and shaded as if it
// were a tube. Segment k of a strand (renderer id segmentBase + k) runs from knot k to knot
// k + 1 of the strand's arrays; the objects come from the block pools and hold nothing but
// their strand, their id, the link to the next segment line of the strand, where the strand's
// knot block allows, where their knots lie in it, and copies of their line, 64 bytes in all.
#include <cstdint>

#include "platform/quon/GenericPrimitive.h"
#include "plugins/fur/Ribbon.h"

namespace QUtils {

class StaticHairStrand;
class MovingHairStrand;

class StaticHairSegmentLine final : public StaticPrimitive {
public:
    static constexpr int kTypeCode = 2336;

    StaticHairSegmentLine(StaticHairStrand* strand, int id) : id(id), strand(strand) {}

private:
    // First in the object, on the line the ray server asks for as soon as a ray reaches the
    // segment's box: copies of the segment's two knots and of its ends' larger squared
    // half-width, rounded up to its upper 16 bits. Most rays that reach a segment line pass its
    // line too far away to meet it; these alone turn them away, without waiting for the knot
    // block (see intersect).
    Vector p0_, p1_;
    uint16_t reachBits_ = 0;
    uint16_t knotCount_ = 0; // at most kMaxKnots

public:
    int id;

private:
    const Vector* knot_ = nullptr; // null: the geometry is read through the strand

public:
    StaticHairStrand* strand;
    StaticHairSegmentLine* next = nullptr;

    // The segment's knots and frames.
    RibbonSegment geometry() const;
    // Where its strand's knot block holds the knots, the frames A and the frames B one array
    // after another (knotCount vectors each), `first` being the segment's first knot: the
    // segment then reads its geometry there, without the strand in between. In dense fur a
    // ray spends most of its time waiting for such reads.
    void readKnotsAt(const Vector* first, int knotCount) {
        knot_ = first;
        knotCount_ = static_cast<uint16_t>(knotCount);
    }
    // Copies the segment's line and half-width from its geometry (once its knots are final).
    void keepLine();

    int isExpandable() override { return 0; }
    int getMemorySize() override { return 0; }
    Vector getShadingNormal(const RayHitRecord& hit) override;
    Vector getGeometricNormal(const RayHitRecord& hit) override { return getShadingNormal(hit); }
    void fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) override;
    // A ray that left this very segment line (its skip id) hits it again only beyond
    // skip distance + 0.0001.
    int intersect(RayHitRecord& ray) override;
    int getTypeCode() override { return kTypeCode; }
    // The eight corners knot +/- A +/- B at the two knots.
    void getBBox(StaticBox& box) override;
    void splitBBox(int axis, float position, StaticBox& left, StaticBox& right) override;
    int expand(ExpansionContext&, int) override { return 0; }
    int collapse(ExpansionContext&, int) override { return 0; }
};

class MovingHairSegmentLine final : public MovingPrimitive {
public:
    static constexpr int kTypeCode = 4128;

    MovingHairSegmentLine(MovingHairStrand* strand, int id) : strand(strand), id(id) {}

    MovingHairStrand* strand;
    int id;
    MovingHairSegmentLine* next = nullptr;

    // The segment's knots and frames at shutter fraction t.
    RibbonSegment geometryAt(float t) const;

    int isExpandable() override { return 0; }
    int getMemorySize() override { return 0; }
    Vector getShadingNormal(const RayHitRecord& hit) override;
    Vector getGeometricNormal(const RayHitRecord& hit) override { return getShadingNormal(hit); }
    void fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) override;
    // At the ray's time, which must lie within the strand's two times; a ray that left this
    // segment line never hits it. The reported distance lies on the tube's surface.
    int intersect(RayHitRecord& ray) override;
    int getTypeCode() override { return kTypeCode; }
    // Position box from the corners' base values, velocity box from their rates.
    void getBBox(MovingBox& box) override;
    void splitBBox(int code, float position, MovingBox& left, MovingBox& right) override;
    int expand(ExpansionContext&, int) override { return 0; }
    int collapse(ExpansionContext&, int) override { return 0; }
};

} // namespace QUtils
