#pragma once
// Hair strands: one hair of a fur face, the middle level of the fur's ray-traced tree. A strand
// points at its arrays in a knot block of its primitive (knots, frame A and frame B, numKnots
// vectors each; the moving kind holds each as a base and a rate, value(t) = base + rate * t)
// and expands into its numKnots - 1 segment lines, whose renderer ids it reserves once, so a
// strand expanded again after a collapse gives them the same ids. The objects come from the
// block pools; a strand destroyed while expanded gives its segment lines back to their pool.
#include "plugins/fur/render/HairTreeNode.h"

class StaticFurPrimitive;
class MovingFurPrimitive;

namespace QUtils {

class StaticFurFace;
class MovingFurFace;
class StaticHairSegmentLine;
class MovingHairSegmentLine;

class StaticHairStrand final : public HairTreeNode<StaticPrimitive> {
public:
    StaticHairStrand(StaticFurFace* face, int id, StaticFurPrimitive* primitive, Vector* knots,
                     Vector* frameA, Vector* frameB)
        : id(id), knots(knots), frameA(frameA), frameB(frameB), face(face), primitive(primitive) {}
    ~StaticHairStrand() override;

    // What a segment line reads of its strand for a ray that comes near it first, side by
    // side; the two ints share eight bytes.
    int id;
    int segmentBase = -1;
    Vector* knots;
    Vector* frameA;
    Vector* frameB;
    StaticFurFace* face;
    StaticFurPrimitive* primitive;
    StaticHairSegmentLine* segmentHead = nullptr;
    StaticHairSegmentLine* segmentTail = nullptr;
    StaticHairStrand* next = nullptr;

    int numKnots() const;

    Vector getShadingNormal(const RayHitRecord& hit) override { return hitLeafShadingNormal(hit); }
    Vector getGeometricNormal(const RayHitRecord& hit) override { return getShadingNormal(hit); }
    void fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) override;
    // The corners knot +/- A +/- B of every knot.
    void getBBox(StaticBox& box) override;
    void splitBBox(int axis, float position, StaticBox& left, StaticBox& right) override;
    // Result: a segment line's pool slot for each made (or freed).
    int expand(ExpansionContext& context, int thread) override;
    int collapse(ExpansionContext& context, int thread) override;

private:
    void releaseSegments();
};

class MovingHairStrand final : public HairTreeNode<MovingPrimitive> {
public:
    MovingHairStrand(MovingFurFace* face, int id, MovingFurPrimitive* primitive, float time0,
                     float time1, Vector* block, int numKnots);
    ~MovingHairStrand() override;

    MovingFurFace* face;
    int id;
    MovingHairSegmentLine* segmentHead = nullptr;
    MovingHairSegmentLine* segmentTail = nullptr;
    MovingFurPrimitive* primitive;
    float time0;
    Vector* knotBase;
    Vector* frameABase;
    Vector* frameBBase;
    float time1;
    Vector* knotRate;
    Vector* frameARate;
    Vector* frameBRate;
    int segmentBase = -1;
    MovingHairStrand* next = nullptr;

    int numKnots() const;

    Vector getShadingNormal(const RayHitRecord&) override { return Vector(); }
    Vector getGeometricNormal(const RayHitRecord&) override { return Vector(); }
    void fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) override;
    void getBBox(MovingBox& box) override;
    void splitBBox(int code, float position, MovingBox& left, MovingBox& right) override;
    int expand(ExpansionContext& context, int thread) override;
    int collapse(ExpansionContext& context, int thread) override;

private:
    void releaseSegments();
};

} // namespace QUtils
