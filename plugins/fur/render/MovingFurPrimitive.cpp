/*
 * A moving fur primitive spans two placed meshes at times time0 and time1. Each face of the two
 * meshes gives a moving fur face, its corners and normals taken from both placements. buildFaces
 * frees the old faces, sets up the pools, then places and bounds every face the two meshes share.
 * Expansion rebuilds the faces the same way, and shading fills the record from the face's corners
 * at the ray's time.
 */
#include "plugins/fur/render/MovingFurPrimitive.h"

#include <new>

#include "plugins/fur/render/FurBounds.h"
#include "plugins/fur/render/FurFace.h"
#include "plugins/fur/render/FurPools.h"
#include "plugins/fur/render/FurPrimitiveFaces.h"
#include "plugins/fur/render/HairStrand.h"
#include "plugins/fur/render/SegmentLine.h"
#include "standins/qrender/HostConvert.h"
#include "standins/qrender/StaticTransformedMesh.h"

using QUtils::Vector;

namespace {

void placeCorners(const QUtils::StaticTransformedMesh& mesh, int k, Vector v[3], Vector n[3]) {
    const Mesh& m = *mesh.getMesh();
    const Face& f = m.face(k);
    for (int i = 0; i < 3; ++i) {
        // Positions go through the object-to-render transform and the vertex normals through the
        // normal transform, so both placements share one space.
        v[i] = QUtils::toVector(mesh.getObjToRender().PointTransform(m.getVert(int(f.v[i]))));
        n[i] = QUtils::toVector(
            mesh.getNormalTM().VectorTransform(mesh.getMeshInfo()->getVertexNormal(k, i)));
    }
}

} // namespace

MovingFurPrimitive::MovingFurPrimitive(MovingQuonFurInstance* instance,
                                       QUtils::StaticTransformedMesh* mesh0, float time0,
                                       QUtils::StaticTransformedMesh* mesh1, float time1,
                                       PluginBase* surfaceProperties, QUtils::Shadeable* shadeable)
    : FurHairSource(mesh0), instance(instance), mesh0(mesh0), mesh1(mesh1),
      surfaceProperties(surfaceProperties), shadeable(shadeable), time0(time0), time1(time1) {
    // Hits take their texture coordinates from the start sample's mesh.
    shadeData.mesh = mesh0;
}

MovingFurPrimitive::~MovingFurPrimitive() {
    // Faces are freed before the knot blocks.
    freeFaces();
    freeAllKnotBlocks();
}

QUtils::MovingFurFace* MovingFurPrimitive::face(int i) {
    return &faces_[size_t(i)];
}

void MovingFurPrimitive::freeFaces() {
    furfaces::freeFaceArray(*this, faces_);
}

// Faces that exist on both meshes: a source whose topology changes within the shutter grows
// hair only on the faces the two samples share.
static int sharedFaceCount(const QUtils::StaticTransformedMesh* a,
                           const QUtils::StaticTransformedMesh* b) {
    const Mesh* ma = a ? a->getMesh() : nullptr;
    const Mesh* mb = b ? b->getMesh() : nullptr;
    if (!ma || !mb)
        return 0;
    int fa = ma->getNumFaces(), fb = mb->getNumFaces();
    // The answer is the smaller face count. Meshes of 100 and 98 faces share 98, and a missing
    // mesh gives 0.
    return fa < fb ? fa : fb;
}

void MovingFurPrimitive::placeFace(int k, QUtils::MovingFurFace& face, OverLimit* over) {
    Vector v0[3], n0[3], v1[3], n1[3];
    placeCorners(*mesh0, k, v0, n0);
    placeCorners(*mesh1, k, v1, n1);
    // The hair count comes from the start mesh's face and corners alone. The face id is offset by
    // faceBase.
    face.init(this, k + faceBase, hairCount(*mesh0->getMesh(), k, v0, over), time0, v0, n0, time1,
              v1, n1);
}

void MovingFurPrimitive::buildFaces() {
    // The last expansion's faces go first, while their count still stands.
    freeFaces();
    setUp(furbytes::kMovingKnot, furpools::movingStrandBytes());
    bounds.init();
    faceBoxes.clear();
    OverLimit over;
    furfaces::boundAllFaces<QUtils::MovingFurFace>(
        *this, sharedFaceCount(mesh0, mesh1), bounds, faceBoxes, over,
        [this](int k, QUtils::MovingFurFace& f, OverLimit* o) { placeFace(k, f, o); });
    // Faces over the limit are reported only once, after all faces are bounded.
    reportOverLimit(over);
}

bool MovingFurPrimitive::faceBox(int id, QUtils::MovingBox& box) const {
    return furfaces::setUpFaceBox(*this, faceBoxes, id, box);
}

void MovingFurPrimitive::fillShadeRecord(const QUtils::RayHitRecord& hit,
                                         QUtils::HitShadeRecord& record) {
    const QUtils::MovingFurFace& face =
        furfaces::fillHairShadeRecord<QUtils::MovingHairSegmentLine>(*this, hit, record, shadeable,
                                                                     &shadeData, surfaceProperties);
    // The face's corners where the hit's ray time puts them.
    Vector v[3];
    face.vertsAt(hit.time, v);
    record.faceVertex0 = v[0];
    // The shade record holds the first corner and the two edges from it, not three corners.
    record.faceEdge1 = v[1] - v[0];
    record.faceEdge2 = v[2] - v[0];
}

void MovingFurPrimitive::splitBBox(int code, float position, QUtils::MovingBox& left,
                                   QUtils::MovingBox& right) {
    // Splitting uses only the primitive's overall bounds, not the per-face boxes.
    QUtils::cutMovingBox(bounds, code, position, left, right);
}

int MovingFurPrimitive::expand(QUtils::ExpansionContext& context, int thread) {
    const Mesh* m = mesh0 ? mesh0->getMesh() : nullptr;
    // Faces placed during expansion get no OverLimit, so only buildFaces reports counts over the
    // limit.
    return furfaces::expandFaces(*this, this, m, sharedFaceCount(mesh0, mesh1), faces_, context,
                                 thread, int(sizeof(QUtils::MovingFurFace)),
                                 [this](int k, QUtils::MovingFurFace& f) { placeFace(k, f); });
}

int MovingFurPrimitive::collapse(QUtils::ExpansionContext& context, int thread) {
    return furfaces::collapseFaces(*this, faces_, context, thread,
                                   int(sizeof(QUtils::MovingFurFace)));
}
