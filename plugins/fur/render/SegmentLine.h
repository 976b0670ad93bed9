#pragma once
// Segment lines: the leaves of the fur's ray-traced tree, one knot-to-knot piece of a hair,
// intersected as a ribbon turned towards the ray (plugins/fur/render/Ribbon.h) and shaded as if it
// were a tube. Segment k of a strand (renderer id segmentBase + k) runs from knot k to knot
// k + 1 of the strand's arrays; the objects come from the block pools and hold nothing but
// their strand, their id, the link to the next segment line of the strand and copies of their
// line, 56 bytes in all.
#include "plugins/fur/render/Ribbon.h"
#include "standins/quon/GenericPrimitive.h"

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
    // half-width. Most rays that reach a segment line miss its line or its plane; these alone
    // turn them away, without waiting for the strand and its knot block (see intersect).
    Vector p0_, p1_;
    float reach_ = 0.0f;

public:
    int id;
    StaticHairStrand* strand;
    StaticHairSegmentLine* next = nullptr;

    // The segment's knots and frames.
    RibbonSegment geometry() const;
    // Copies the segment's line and half-width from its strand, once its knots are final and
    // before the segment is registered: its geometry reads its knots from the copies.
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
