/*
 * The fur primitive without motion blur, built on a placed mesh. buildFaces frees the last faces,
 * runs the shared set-up with static byte sizes, and computes the whole bounds and the per-face
 * boxes. expand and collapse build and free the face array through the shared face routines, and
 * placeFace is the callback that turns a source face into render-space corners, normals and a hair
 * count. Shading adds the hit face's corner and edges to the record.
 */
#include "plugins/fur/render/FurPrimitive.h"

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

StaticFurPrimitive::StaticFurPrimitive(QUtils::StaticTransformedMesh* mesh,
                                       PluginBase* surfaceProperties, QUtils::Shadeable* shadeable,
                                       QUtils::DefaultShadeData* shadeData)
    : FurHairSource(mesh), mesh(mesh), surfaceProperties(surfaceProperties), shadeable(shadeable),
      shadeData(shadeData) {}

StaticFurPrimitive::~StaticFurPrimitive() {
    // Faces go before knot blocks, since freeing the faces gives their strands back first.
    freeFaces();
    freeAllKnotBlocks();
}

QUtils::StaticFurFace* StaticFurPrimitive::face(int i) {
    return &faces_[size_t(i)];
}

void StaticFurPrimitive::freeFaces() {
    // The faces give their strands (and those their segment lines) back first; the strands'
    // knot blocks go with freeAllKnotBlocks or the next set-up.
    furfaces::freeFaceArray(*this, faces_);
}

void StaticFurPrimitive::placeFace(int k, QUtils::StaticFurFace& face, OverLimit* over) {
    const Mesh& m = *mesh->getMesh();
    const Face& f = m.face(k);
    const Matrix3& tm = mesh->getObjToRender();
    const Matrix3& ntm = mesh->getNormalTM();
    Vector v[3], n[3];
    for (int i = 0; i < 3; ++i) {
        // The corners are moved to render space by the mesh's object-to-render matrix.
        v[i] = QUtils::toVector(tm.PointTransform(m.getVert(int(f.v[i]))));
        // Placed by the normal matrix and left as long as that makes it.
        n[i] = QUtils::toVector(ntm.VectorTransform(mesh->getMeshInfo()->getVertexNormal(k, i)));
    }
    // The renderer id is k + faceBase, which is k - 1 while the ids are unreserved. An expansion
    // passes no over, so faces cut to the bound are counted only at set-up.
    face.init(this, k + faceBase, hairCount(m, k, v, over), v, n);
}

void StaticFurPrimitive::buildFaces() {
    // The last expansion's faces go first, while their count still stands.
    freeFaces();
    // setUp resets the face counts, which freeFaces needs, so it comes second.
    setUp(furbytes::kStaticKnot, furpools::staticStrandBytes());
    bounds.init();
    faceBoxes.clear();
    const Mesh* m = mesh ? mesh->getMesh() : nullptr;
    // Without a mesh, the bounds keep the value init gave them and there are no face boxes.
    if (!m)
        return;
    OverLimit over;
    furfaces::boundAllFaces<QUtils::StaticFurFace>(
        *this, m->getNumFaces(), bounds, faceBoxes, over,
        [this](int k, QUtils::StaticFurFace& f, OverLimit* o) { placeFace(k, f, o); });
    // A build writes at most one log note.
    reportOverLimit(over);
}

bool StaticFurPrimitive::faceBox(int id, QUtils::StaticBox& box) const {
    return furfaces::setUpFaceBox(*this, faceBoxes, id, box);
}

void StaticFurPrimitive::fillShadeRecord(const QUtils::RayHitRecord& hit,
                                         QUtils::HitShadeRecord& record) {
    const QUtils::StaticFurFace& face =
        furfaces::fillHairShadeRecord<QUtils::StaticHairSegmentLine>(*this, hit, record, shadeable,
                                                                     shadeData, surfaceProperties);
    // The corner and the two edges from it describe the hit face's triangle.
    record.faceVertex0 = face.verts[0];
    record.faceEdge1 = face.verts[1] - face.verts[0];
    record.faceEdge2 = face.verts[2] - face.verts[0];
}

void StaticFurPrimitive::splitBBox(int axis, float position, QUtils::StaticBox& left,
                                   QUtils::StaticBox& right) {
    // Each half copies the whole bounds and is cut at position on the chosen axis: bounds 0..10 in
    // x, cut at 4, give a left half of 0..4 and a right half of 4..10.
    int a = QUtils::splitAxis(axis);
    left = bounds;
    right = bounds;
    QUtils::component(left.pmax, a) = position;
    QUtils::component(right.pmin, a) = position;
}

int StaticFurPrimitive::expand(QUtils::ExpansionContext& context, int thread) {
    const Mesh* m = mesh ? mesh->getMesh() : nullptr;
    // Without a mesh the face count is 0.
    return furfaces::expandFaces(*this, this, m, m ? m->getNumFaces() : 0, faces_, context, thread,
                                 int(sizeof(QUtils::StaticFurFace)),
                                 [this](int k, QUtils::StaticFurFace& f) { placeFace(k, f); });
}

int StaticFurPrimitive::collapse(QUtils::ExpansionContext& context, int thread) {
    return furfaces::collapseFaces(*this, faces_, context, thread,
                                   int(sizeof(QUtils::StaticFurFace)));
}
