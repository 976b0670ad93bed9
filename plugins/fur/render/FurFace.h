#pragma once
// Fur faces: one source triangle with hair, the first level below a fur primitive. A face holds
// its three corners and vertex normals in render space (the moving kind at its primitive's two
// times) and its hair count; nothing per hair is stored until a ray reaches the face and the
// renderer expands it into strands, one a hair that generation keeps, with renderer ids
// strandBase + hair index reserved once. A face destroyed while expanded gives its strands back
// to their pool (and their arrays to the primitive's knot blocks).
#include "plugins/fur/render/HairTreeNode.h"

class StaticFurPrimitive;
class MovingFurPrimitive;

namespace QUtils {

class StaticHairStrand;
class MovingHairStrand;

class StaticFurFace final : public HairTreeNode<StaticPrimitive> {
public:
    StaticFurFace() = default;
    ~StaticFurFace() override;
    StaticFurFace(const StaticFurFace&) = delete;
    StaticFurFace& operator=(const StaticFurFace&) = delete;

    void init(StaticFurPrimitive* primitive, int id, int hairCount, const Vector verts[3],
              const Vector normals[3]);

    StaticFurPrimitive* primitive = nullptr;
    // faceBase + source face index.
    int id = -1;
    StaticHairStrand* strandHead = nullptr;
    StaticHairStrand* strandTail = nullptr;
    int strandBase = -1;
    int hairCount = 0;
    Vector verts[3];
    Vector normals[3];

    Vector getShadingNormal(const RayHitRecord& hit) override { return hitLeafShadingNormal(hit); }
    Vector getGeometricNormal(const RayHitRecord& hit) override { return getShadingNormal(hit); }
    void fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) override;
    // The knots of every hair widened by the larger of the fur's thickness and the hair's own
    // radius; the primitive's set-up computed it once, and a face built by an expansion answers
    // that box rather than generating its hairs again.
    void getBBox(StaticBox& box) override;
    void splitBBox(int axis, float position, StaticBox& left, StaticBox& right) override;
    // Result: numKnots * 36 bytes and a strand's pool slot for each strand made (or freed).
    int expand(ExpansionContext& context, int thread) override;
    int collapse(ExpansionContext& context, int thread) override;
    // Gives the strands and their segment lines back to their pools, leaving the strands' knot
    // blocks to the primitive, which frees all of them at once after its faces.
    void dropStrands();

private:
    void releaseStrands(int thread);
};

class MovingFurFace final : public HairTreeNode<MovingPrimitive> {
public:
    MovingFurFace() = default;
    ~MovingFurFace() override;
    MovingFurFace(const MovingFurFace&) = delete;
    MovingFurFace& operator=(const MovingFurFace&) = delete;

    void init(MovingFurPrimitive* primitive, int id, int hairCount, float time0,
              const Vector verts0[3], const Vector normals0[3], float time1, const Vector verts1[3],
              const Vector normals1[3]);

    MovingFurPrimitive* primitive = nullptr;
    int id = -1;
    MovingHairStrand* strandHead = nullptr;
    MovingHairStrand* strandTail = nullptr;
    int hairCount = 0;
    float time0 = 0.0f;
    Vector verts0[3];
    Vector normals0[3];
    float time1 = 1.0f;
    Vector verts1[3];
    Vector normals1[3];
    int strandBase = -1;

    // The face's corners at shutter fraction t (linear between its two times).
    void vertsAt(float t, Vector out[3]) const;

    Vector getShadingNormal(const RayHitRecord&) override { return Vector(); }
    Vector getGeometricNormal(const RayHitRecord&) override { return Vector(); }
    void fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) override;
    // As the set-up computed it, like the static face's.
    void getBBox(MovingBox& box) override;
    void splitBBox(int code, float position, MovingBox& left, MovingBox& right) override;
    // Result: numKnots * 72 bytes and a strand's pool slot for each strand made (or freed).
    int expand(ExpansionContext& context, int thread) override;
    int collapse(ExpansionContext& context, int thread) override;
    // Gives the strands and their segment lines back to their pools, leaving the strands' knot
    // blocks to the primitive, which frees all of them at once after its faces.
    void dropStrands();

private:
    void releaseStrands(int thread);
};

} // namespace QUtils
