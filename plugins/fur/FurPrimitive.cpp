/*
 * Implements a render-time fur primitive over a placed source mesh. buildFaces places every face
 * that has area into a scratch face to gather the overall bounds. expand allocates the chosen
 * faces, places them with ids offset by faceBase, registers each as a child with the expansion
 * context and reports the bytes used. collapse undoes this and returns the same byte count.
 * fillShadeRecord follows a hit on one of its segment lines back through its strand and face to
 * fill the shading record, and normal queries are passed on to the hit primitive.
 */
#include "plugins/fur/FurPrimitive.h"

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

StaticFurPrimitive::StaticFurPrimitive(QUtils::StaticTransformedMesh* mesh,
                                       PluginBase* surfaceProperties, QUtils::Shadeable* shadeable,
                                       QUtils::DefaultShadeData* shadeData)
    : FurHairSource(mesh), mesh(mesh), surfaceProperties(surfaceProperties), shadeable(shadeable),
      shadeData(shadeData) {}

StaticFurPrimitive::~StaticFurPrimitive() {
    freeFaces();
    freeAllKnotBlocks();
}

QUtils::StaticFurFace* StaticFurPrimitive::face(int i) {
    // There is no bounds check: i must be below usedFaces.
    return &faces_[size_t(i)];
}

void StaticFurPrimitive::freeFaces() {
    // The faces give their strands (and those their segment lines) back first.
    faces_.reset();
}

void StaticFurPrimitive::placeFace(int k, QUtils::StaticFurFace& face) {
    const Mesh& m = *mesh->getMesh();
    const Face& f = m.face(k);
    const Matrix3& tm = mesh->getObjToRender();
    const Matrix3& ntm = mesh->getNormalTM();
    Vector v[3], n[3];
    for (int i = 0; i < 3; ++i) {
        // Vertices go through the object-to-render matrix, so faces and hairs are in render space.
        v[i] = QUtils::toVector(tm.PointTransform(m.getVert(int(f.v[i]))));
        // Placed by the normal matrix and left as long as that makes it.
        n[i] = QUtils::toVector(ntm.VectorTransform(mesh->getMeshInfo()->getVertexNormal(k, i)));
    }
    // The face id is the source index shifted by faceBase, the id range that expand reserves.
    face.init(this, k + faceBase, hairCount(m, k, v), v, n);
}

void StaticFurPrimitive::buildFaces() {
    // setUp runs before any face is placed, so the knot size is set first.
    setUp(furbytes::kStaticKnot);
    freeFaces();
    // The bounds are reset first, so a primitive without a mesh has empty bounds.
    bounds.init();
    const Mesh* m = mesh ? mesh->getMesh() : nullptr;
    if (!m)
        return;
    // Every face with a positive area entry, whatever the placement.
    QUtils::StaticFurFace temporary;
    const int faces = m->getNumFaces();
    for (int k = 0; k < faces; ++k) {
        if (!faceHasArea(k))
            continue;
        placeFace(k, temporary);
        QUtils::StaticBox box;
        temporary.getBBox(box);
        if (!box.isEmpty())
            bounds.add(box);
    }
}

Vector StaticFurPrimitive::getShadingNormal(const QUtils::RayHitRecord& hit) {
    QUtils::GenericPrimitive* p = hit.hitPrimitive;
    // A null hit primitive, or this primitive itself, yields a zero vector instead of calling back
    // into this method.
    return p && p != this ? p->getShadingNormal(hit) : Vector();
}

Vector StaticFurPrimitive::getGeometricNormal(const QUtils::RayHitRecord& hit) {
    QUtils::GenericPrimitive* p = hit.hitPrimitive;
    return p && p != this ? p->getGeometricNormal(hit) : Vector();
}

void StaticFurPrimitive::fillShadeRecord(const QUtils::RayHitRecord& hit,
                                         QUtils::HitShadeRecord& record) {
    // The hit primitive is one of this primitive's segment lines: the chain of calls that led
    // here started there.
    auto* segment = static_cast<QUtils::StaticHairSegmentLine*>(hit.hitPrimitive);
    const QUtils::StaticHairStrand& strand = *segment->strand;
    const QUtils::StaticFurFace& face = *strand.face;
    record.primitive = hit.hitPrimitive;
    record.shadeable = shadeable;
    record.reserved0 = nullptr;
    record.shadeData = shadeData;
    record.reserved1 = nullptr;
    record.surfaceProperties = surfaceProperties;
    record.hitId = hit.hitId;
    record.distance = hit.bestDistance;
    // The face index is the source mesh's: the routine is called directly, not through the
    // generator face, which would take faceBase off a second time.
    record.faceIndex = face.id - faceBase;
    // The root position comes from the face index and the strand's index within its face.
    record.barycentric = QUtils::hairRootBarycentric(record.faceIndex, strand.id - face.strandBase);
    // w comes from the segment's index within its strand, the position along it (hitV) and the
    // knot count.
    record.w = QUtils::hairCoordinate(hit.hitId - strand.segmentBase, hit.hitV, knotCount());
    record.shadingNormal = segment->getShadingNormal(hit);
    record.geometricNormal = segment->getGeometricNormal(hit);
    // The hit point is origin + distance * direction.
    record.point = hit.origin + float(hit.bestDistance) * hit.direction;
    record.faceVertex0 = face.verts[0];
    // The face is stored as vertex 0 plus the two edges from it.
    record.faceEdge1 = face.verts[1] - face.verts[0];
    record.faceEdge2 = face.verts[2] - face.verts[0];
}

void StaticFurPrimitive::splitBBox(int axis, float position, QUtils::StaticBox& left,
                                   QUtils::StaticBox& right) {
    int a = QUtils::splitAxis(axis);
    left = bounds;
    right = bounds;
    QUtils::component(left.pmax, a) = position;
    // Example: bounds with x from 0 to 10 split at 4 give a left box of 0..4 and a right box of
    // 4..10.
    QUtils::component(right.pmin, a) = position;
}

int StaticFurPrimitive::expand(QUtils::ExpansionContext& context, int thread) {
    const Mesh* m = mesh ? mesh->getMesh() : nullptr;
    freeFaces();
    usedFaces = 0;
    allocatedFaces = 0;
    if (!m)
        return 0;
    const int faces = m->getNumFaces();
    // The id range is reserved once and kept across collapse and expand, so face ids stay the
    // same.
    if (faceBase == -1)
        faceBase = context.reserveIds(faces);
    int chosen = chosenFaceCount(*m);
    if (chosen > 0) {
        faces_.reset(new (std::nothrow) QUtils::StaticFurFace[size_t(chosen)]);
        // A failed allocation returns 0 bytes with allocatedFaces still 0.
        if (!faces_)
            return 0;
    }
    allocatedFaces = chosen;
    // A chosen face without area is skipped, so usedFaces can end below allocatedFaces.
    for (int k = 0; k < faces && usedFaces < allocatedFaces; ++k) {
        if (!faceChosen(*m, k) || !faceHasArea(k))
            continue;
        QUtils::StaticFurFace& f = faces_[size_t(usedFaces)];
        placeFace(k, f);
        context.registerChild(thread, &f, this, k + faceBase);
        ++usedFaces;
    }
    // The bytes are counted from allocated faces, not used ones, matching what collapse returns.
    return allocatedFaces * furbytes::kStaticFace;
}

int StaticFurPrimitive::collapse(QUtils::ExpansionContext& context, int thread) {
    // Only placed faces were registered, so only those are unregistered.
    for (int i = 0; i < usedFaces; ++i)
        context.unregisterChild(thread, &faces_[size_t(i)]);
    // The count is read before the faces are freed and the counters zeroed.
    int bytes = allocatedFaces * furbytes::kStaticFace;
    freeFaces();
    freeAllKnotBlocks();
    // So that the next expansion builds and registers the faces again.
    usedFaces = 0;
    allocatedFaces = 0;
    return bytes;
}
