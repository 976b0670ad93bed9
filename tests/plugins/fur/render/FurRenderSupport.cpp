/*
 * Builds the scaffolding the render-time fur tests share. FurScene resets the scene around each
 * test and creates a source node and a fur object with fixed parameters, keeping the source's test
 * object in sourceObject so tests can steer its mesh, validity and failures. PlacedMesh turns a
 * mesh into the mesh info and placed mesh that primitives are built from. RecordingContext stands
 * in for the renderer during expansion, and expandAll uses it to expand a fur tree three levels
 * down to its segment lines.
 */
#include "tests/plugins/fur/render/FurRenderSupport.h"

#include "plugins/fur/QuonFurClassDesc.h"

namespace furrendertest {

void addPlanarUVs(Mesh& mesh, int channel, float extent) {
    mesh.setMapSupport(channel, true);
    mesh.setNumMapVerts(channel, mesh.getNumVerts());
    MeshMap& map = mesh.Map(channel);
    for (int v = 0; v < mesh.getNumVerts(); ++v) {
        const Point3& p = mesh.getVert(v);
        // For example, with an extent of 10 the vertex (5, 2, 0) maps to (0.5, 0.2, 0).
        map.tv[size_t(v)] = Point3(p.x / extent, p.y / extent, 0.0f);
    }
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
        const Face& face = mesh.face(f);
        // Texture faces reuse the geometry's vertex indices, since there is one map vertex per
        // mesh vertex.
        map.tf[size_t(f)] = TVFace(face.v[0], face.v[1], face.v[2]);
    }
}

PlacedMesh::PlacedMesh(const Mesh& mesh, const Matrix3& tm) : object_(mesh) {
    // The members are declared as object_, info_, placed_, so object_ is built before info_ takes
    // its address. The same transform serves all three transform slots, at time fraction 0.
    info_.update(nullptr, &object_, 0, nullptr, 0);
    placed_.init(tm, &info_, tm, nullptr, tm, 0.0f);
}

std::vector<RecordingContext::Child> RecordingContext::childrenOf(QUtils::GenericPrimitive* parent,
                                                                  size_t from) const {
    std::vector<Child> r;
    // This is a linear scan from `from`, which keeps registration order.
    for (size_t i = from; i < registered.size(); ++i)
        if (registered[i].parent == parent)
            r.push_back(registered[i]);
    return r;
}

std::vector<TreeLeaf> expandAll(QUtils::GenericPrimitive& primitive, RecordingContext& context) {
    std::vector<TreeLeaf> leaves;
    // Each level marks the registration count before expanding. That way childrenOf sees only the
    // children added by that one expansion, even though the context keeps every earlier
    // registration.
    size_t mark = context.registered.size();
    primitive.expand(context, 0);
    for (const auto& face : context.childrenOf(&primitive, mark)) {
        size_t faceMark = context.registered.size();
        face.child->expand(context, 0);
        for (const auto& strand : context.childrenOf(face.child, faceMark)) {
            size_t strandMark = context.registered.size();
            strand.child->expand(context, 0);
            for (const auto& seg : context.childrenOf(strand.child, strandMark))
                leaves.push_back({seg.child, strand.child, face.child, seg.id});
        }
    }
    return leaves;
}

void FurScene::SetUp() {
    furtest::enterFurLibrary();
    // Entering the library precedes the reset. TearDown resets again, so nodes do not carry over
    // into the next test.
    ip()->ResetScene();
}

void FurScene::TearDown() {
    ip()->ResetScene();
}

INode* FurScene::makeSource(const Mesh& mesh) {
    // Each call replaces sourceObject, so it always refers to the latest source made.
    sourceObject = new TestMeshObject(mesh);
    INode* n = ip()->CreateObjectNode(sourceObject);
    n->SetName("source");
    return n;
}

QuonFur* FurScene::makeFur(INode* source, INode** furNode) {
    // The created object is cast through ReferenceMaker to reach QuonFur.
    auto* made = static_cast<ReferenceMaker*>(GetQuonFurDesc()->Create(FALSE));
    auto* f = static_cast<QuonFur*>(made);
    INode* n = ip()->CreateObjectNode(f);
    n->SetName("fur");
    IParamBlock2* pb = params(f);
    pb->SetValue(fur::sourceNode, 0, source);
    pb->SetValue(fur::numKnots, 0, 4);
    pb->SetValue(fur::lengthVar, 0, 0.0f);
    pb->SetValue(fur::thicknessVar, 0, 0.0f);
    pb->SetValue(fur::gravityVar, 0, 0.0f);
    pb->SetValue(fur::directionVar, 0, 0.0f);
    pb->SetValue(fur::gravity, 0, 0.0f);
    // The fur node is handed back only when the caller asks for it.
    if (furNode)
        *furNode = n;
    return f;
}

} // namespace furrendertest
