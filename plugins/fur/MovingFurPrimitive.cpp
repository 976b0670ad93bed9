/*
 * Builds fur for a source mesh sampled at two shutter times, time0 and time1. Each face present on
 * both samples becomes a MovingFurFace whose corners are taken from both meshes in render space.
 * buildFaces only places faces one after another in a temporary to gather the moving bounds.
 * expand allocates the chosen faces, places them and registers each as a child under an id offset
 * by faceBase; collapse unregisters and frees them. fillShadeRecord maps a hit on a hair segment
 * back to its face index, root barycentric and position along the hair.
 */
#include "plugins/fur/MovingFurPrimitive.h"

#include <new>

#include "platform/qrender/HostConvert.h"
#include "platform/qrender/StaticTransformedMesh.h"
#include "platform/quon/HitShadeRecord.h"
#include "plugins/fur/FurBounds.h"
#include "plugins/fur/FurFace.h"
#include "plugins/fur/HairGeneration.h"
#include "plugins/fur/HairStrand.h"
#include "plugins/fur/SegmentLine.h"

using QUtils::Vector;

namespace {

// Positions go through the object-to-render transform and normals through the normal transform;
// each corner's normal is the mesh info's vertex normal for face k, corner i.
void placeCorners(const QUtils::StaticTransformedMesh& mesh, int k, Vector v[3], Vector n[3]) {
    const Mesh& m = *mesh.getMesh();
    const Face& f = m.face(k);
    for (int i = 0; i < 3; ++i) {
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
    shadeData.mesh = mesh0;
}

MovingFurPrimitive::~MovingFurPrimitive() {
    freeFaces();
    freeAllKnotBlocks();
}

QUtils::MovingFurFace* MovingFurPrimitive::face(int i) {
    return &faces_[size_t(i)];
}

void MovingFurPrimitive::freeFaces() {
    faces_.reset();
}

// Faces that exist on both meshes: a source whose topology changes within the shutter grows
// hair only on the faces the two samples share.
static int sharedFaceCount(const QUtils::StaticTransformedMesh* a,
                           const QUtils::StaticTransformedMesh* b) {
    // A missing sample, or a sample without a mesh, gives 0, so no faces are placed.
    const Mesh* ma = a ? a->getMesh() : nullptr;
    const Mesh* mb = b ? b->getMesh() : nullptr;
    if (!ma || !mb)
        return 0;
    int fa = ma->getNumFaces(), fb = mb->getNumFaces();
    return fa < fb ? fa : fb;
}

void MovingFurPrimitive::placeFace(int k, QUtils::MovingFurFace& face) {
    Vector v0[3], n0[3], v1[3], n1[3];
    placeCorners(*mesh0, k, v0, n0);
    placeCorners(*mesh1, k, v1, n1);
    // The hair count is computed from mesh0's corners alone, so both samples of a face grow the
    // same number of hairs.
    face.init(this, k + faceBase, hairCount(*mesh0->getMesh(), k, v0), time0, v0, n0, time1, v1,
              n1);
}

void MovingFurPrimitive::buildFaces() {
    setUp(furbytes::kMovingKnot);
    freeFaces();
    // The bounds are reset before the loop, because they are only ever grown by add.
    bounds.init();
    const int faces = sharedFaceCount(mesh0, mesh1);
    // One face is reused for every k, since only its box is kept.
    QUtils::MovingFurFace temporary;
    for (int k = 0; k < faces; ++k) {
        if (!faceHasArea(k))
            continue;
        placeFace(k, temporary);
        QUtils::MovingBox box;
        temporary.getBBox(box);
        // Empty boxes, e.g. from faces that grow no hairs, do not widen the bounds.
        if (!box.isEmpty())
            bounds.add(box);
    }
}

Vector MovingFurPrimitive::getShadingNormal(const QUtils::RayHitRecord& hit) {
    QUtils::GenericPrimitive* p = hit.hitPrimitive;
    // Delegates to the hit primitive; a null hit, or one naming this object, gives a default
    // Vector instead of calling itself again.
    return p && p != this ? p->getShadingNormal(hit) : Vector();
}

Vector MovingFurPrimitive::getGeometricNormal(const QUtils::RayHitRecord& hit) {
    QUtils::GenericPrimitive* p = hit.hitPrimitive;
    return p && p != this ? p->getGeometricNormal(hit) : Vector();
}

void MovingFurPrimitive::fillShadeRecord(const QUtils::RayHitRecord& hit,
                                         QUtils::HitShadeRecord& record) {
    // As for the static primitive: the hit primitive is one of this tree's segment lines.
    auto* segment = static_cast<QUtils::MovingHairSegmentLine*>(hit.hitPrimitive);
    const QUtils::MovingHairStrand& strand = *segment->strand;
    const QUtils::MovingFurFace& face = *strand.face;
    record.primitive = hit.hitPrimitive;
    record.shadeable = shadeable;
    record.reserved0 = nullptr;
    record.shadeData = &shadeData;
    record.reserved1 = nullptr;
    record.surfaceProperties = surfaceProperties;
    record.hitId = hit.hitId;
    record.distance = hit.bestDistance;
    // Ids were handed out as face index + faceBase and hair + strandBase, so subtracting the bases
    // recovers the indices.
    record.faceIndex = face.id - faceBase;
    // Uses the same root seed and the same two draws as generateHair, so the barycentric matches
    // the hair's actual root.
    record.barycentric = QUtils::hairRootBarycentric(record.faceIndex, strand.id - face.strandBase);
    // Segment index plus fraction over the knot count. E.g. segment 2, hitV 0.5 and 5 knots give
    // (0.5·2 + 0.5·3)/5 = 0.5.
    record.w = QUtils::hairCoordinate(hit.hitId - strand.segmentBase, hit.hitV, knotCount());
    record.shadingNormal = segment->getShadingNormal(hit);
    record.geometricNormal = segment->getGeometricNormal(hit);
    record.point = hit.origin + float(hit.bestDistance) * hit.direction;
    Vector v[3];
    // The face's corners at the hit's time, so the vertex and edges follow the motion.
    face.vertsAt(hit.time, v);
    record.faceVertex0 = v[0];
    record.faceEdge1 = v[1] - v[0];
    record.faceEdge2 = v[2] - v[0];
}

void MovingFurPrimitive::splitBBox(int code, float position, QUtils::MovingBox& left,
                                   QUtils::MovingBox& right) {
    QUtils::cutMovingBox(bounds, code, position, left, right);
}

int MovingFurPrimitive::expand(QUtils::ExpansionContext& context, int thread) {
    const Mesh* m = mesh0 ? mesh0->getMesh() : nullptr;
    freeFaces();
    usedFaces = 0;
    allocatedFaces = 0;
    if (!m)
        return 0;
    // Ids are reserved only once, sized by all of mesh0's faces, so every face keeps the same id
    // across repeated expansions.
    if (faceBase == -1)
        faceBase = context.reserveIds(m->getNumFaces());
    const int faces = sharedFaceCount(mesh0, mesh1);
    // Counting first sizes the array exactly. With no chosen faces it stays null after freeFaces.
    int chosen = 0;
    for (int k = 0; k < faces; ++k)
        if (faceChosen(*m, k))
            ++chosen;
    if (chosen > 0) {
        faces_.reset(new (std::nothrow) QUtils::MovingFurFace[size_t(chosen)]);
        // A failed allocation reports 0 bytes and leaves allocatedFaces 0, so collapse has nothing
        // to unregister.
        if (!faces_)
            return 0;
    }
    allocatedFaces = chosen;
    for (int k = 0; k < faces && usedFaces < allocatedFaces; ++k) {
        // Chosen faces without area take an array slot but are not placed, so usedFaces can end
        // below allocatedFaces.
        if (!faceChosen(*m, k) || !faceHasArea(k))
            continue;
        QUtils::MovingFurFace& f = faces_[size_t(usedFaces)];
        placeFace(k, f);
        context.registerChild(thread, &f, this, k + faceBase);
        ++usedFaces;
    }
    // The charge counts every allocated slot, used or not; collapse returns the same figure.
    return allocatedFaces * furbytes::kMovingFace;
}

int MovingFurPrimitive::collapse(QUtils::ExpansionContext& context, int thread) {
    // Only the placed faces were registered, so only they are unregistered, and before the array
    // is freed.
    for (int i = 0; i < usedFaces; ++i)
        context.unregisterChild(thread, &faces_[size_t(i)]);
    int bytes = allocatedFaces * furbytes::kMovingFace;
    freeFaces();
    freeAllKnotBlocks();
    usedFaces = 0;
    allocatedFaces = 0;
    return bytes;
}
