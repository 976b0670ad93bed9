// Render meshes: a node's mesh taken at a time with its corner normals and texture channels,
// placed in render space; the render-instance base's transforms and sample counts.
#include "TestMeshObject.h"
#include "standins/host/Interface.h"
#include "standins/qrender/DefaultShadeData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace qrendertest;

// Two triangles of a unit square in the z = 0 plane, the second in smoothing group 0.
TriObject* makeSquare() {
    // The two faces share the diagonal from vertex 0 to 2 and are both in smoothing group 1.
    // Channel 1 holds each position times 2, so vertex 2 at (1,1,0) maps to (2,2,0).
    auto* obj = new TriObject;
    Mesh& m = obj->mesh;
    m.setNumVerts(4);
    m.setVert(0, Point3(0, 0, 0));
    m.setVert(1, Point3(1, 0, 0));
    m.setVert(2, Point3(1, 1, 0));
    m.setVert(3, Point3(0, 1, 0));
    m.setNumFaces(2);
    m.face(0).setVerts(0, 1, 2);
    m.face(0).setSmGroup(1);
    m.face(1).setVerts(0, 2, 3);
    m.face(1).setSmGroup(1);
    m.setMapSupport(1, true);
    m.setNumMapVerts(1, 4);
    for (int i = 0; i < 4; ++i)
        m.Map(1).tv[size_t(i)] = m.getVert(i) * 2.0f;
    m.Map(1).tf[0] = TVFace(0, 1, 2);
    m.Map(1).tf[1] = TVFace(0, 2, 3);
    return obj;
}

struct MeshFixture : ::testing::Test {
    INode* node = nullptr;
    TriObject* obj = nullptr;
    void SetUp() override {
        GetCOREInterface()->ResetScene();
        obj = makeSquare();
        node = GetCOREInterface()->CreateObjectNode(obj);
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }
};

TEST_F(MeshFixture, MeshInfoTakesTheMeshNormalsAndChannels) {
    StaticMeshInfo info;
    // The mesh is taken at time 40, and the time and the flags 1 are kept with it.
    ASSERT_EQ(info.update(node, node->EvalWorldState(40).obj, 40, nullptr, 1), 1);
    EXPECT_EQ(info.getTime(), 40);
    EXPECT_EQ(info.getFlags(), 1);
    EXPECT_EQ(info.getMesh().getNumFaces(), 2);
    // Face 0 corner 2 is vertex 2 of the flat square, so its normal is +z. A face or corner index
    // out of range gives the zero vector.
    EXPECT_EQ(info.getVertexNormal(0, 2), Point3(0, 0, 1));
    EXPECT_EQ(info.getVertexNormal(2, 0), Point3(0, 0, 0)) << "outside the mesh";
    EXPECT_EQ(info.getVertexNormal(0, 3), Point3(0, 0, 0));

    Point3 uvw[3];
    // Face 1's corner 1 is texture vertex 2, so it reads (2, 2, 0).
    ASSERT_NE(info.getTexCoords(uvw, 1, 1, 0), 0);
    EXPECT_EQ(uvw[1], Point3(2, 2, 0));
    EXPECT_EQ(info.getTexCoords(uvw, 2, 1, 0), 0) << "an absent channel";
    EXPECT_EQ(uvw[0], Point3(0, 0, 0));
    EXPECT_EQ(info.getTexCoords(uvw, 1, 5, 0), 0) << "a face outside the mesh";

    // Vertex 9 is past the four vertices, so update fails and leaves the info with no faces.
    obj->mesh.face(1).setVerts(0, 2, 9); // names a missing vertex
    EXPECT_EQ(info.update(node, obj, 0, nullptr, 0), 0);
    EXPECT_EQ(info.getMesh().getNumFaces(), 0) << "an unusable mesh is not taken";
    EXPECT_EQ(info.update(node, nullptr, 0, nullptr, 0), 0);
    // freeMem drops the vertices as well.
    info.freeMem();
    EXPECT_EQ(info.getMesh().getNumVerts(), 0);
}

// All corners at once give what the mesh answers corner by corner, bit for bit: a bumpy grid
// whose faces lie in overlapping smoothing groups, some in group 0 (flat), one naming a vertex
// twice, and a vertex no face uses.
TEST(StaticMeshInfoNormals, AllCornersAsTheMeshAnswersEach) {
    // A 9 × 9 grid with heights from (7x + 3y) % 5, plus one extra vertex at (50,50,50) that no
    // face uses.
    constexpr int kSide = 9;
    Mesh m;
    m.setNumVerts(kSide * kSide + 1);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            m.setVert(y * kSide + x, Point3(float(x), float(y), 0.3f * float((x * 7 + y * 3) % 5)));
    m.setVert(kSide * kSide, Point3(50, 50, 50));
    // 2 × 8 × 8 = 128 grid triangles plus one degenerate face gives 129.
    m.setNumFaces(2 * (kSide - 1) * (kSide - 1) + 1);
    int f = 0;
    // The list mixes group 0, single bits, an overlapping pair (1 | 8) and the top bit.
    const DWORD groups[] = {1, 2, 3, 0, 6, 4, 1 | 8, 0x80000000u};
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const DWORD a = DWORD(y * kSide + x), b = a + 1, c = a + kSide, d = c + 1;
            m.face(f).setVerts(a, b, d);
            m.face(f).setSmGroup(groups[f % 8]);
            ++f;
            m.face(f).setVerts(a, d, c);
            // The second triangle takes its group at (f × 5) % 8, so the two triangles of a cell
            // usually differ.
            m.face(f).setSmGroup(groups[(f * 5) % 8]);
            ++f;
        }
    m.face(f).setVerts(0, 1, 0); // a corner twice
    m.face(f).setSmGroup(1);
    ASSERT_TRUE(m.isValid());

    std::vector<Point3> all;
    // Fills three normals per face, face by face, in corner order.
    StaticMeshInfo::cornerNormals(m, all);
    ASSERT_EQ(all.size(), size_t(m.getNumFaces()) * 3);
    int different = 0;
    for (int face = 0; face < m.getNumFaces(); ++face)
        for (int c = 0; c < 3; ++c) {
            const Point3 one = m.getCornerNormal(face, c);
            const Point3& n = all[size_t(face) * 3 + size_t(c)];
            // memcmp compares bits. Every mismatch is counted, but only the first five are
            // reported.
            if (std::memcmp(&one, &n, sizeof one) != 0 && ++different <= 5)
                ADD_FAILURE() << "face " << face << " corner " << c;
        }
    EXPECT_EQ(different, 0);
}

TEST_F(MeshFixture, TransformedMeshPlacesPointsAndNormals) {
    StaticMeshInfo info;
    info.update(node, obj, 0, nullptr, 0);
    // Scale x by 2, then translate; normals follow the inverse transpose.
    Matrix3 tm = ScaleMatrix(Point3(2, 1, 1));
    tm.SetTrans(Point3(10, 0, 0));
    StaticTransformedMesh placed;
    placed.init(tm, &info, tm, nullptr, tm, 0.25f);
    EXPECT_EQ(placed.getMesh(), &info.getMesh());
    EXPECT_EQ(placed.getTimeFraction(), 0.25f);
    EXPECT_EQ(placed.getPoint(0, Point3(0, 1, 0)), Point3(12, 0, 0));
    EXPECT_EQ(placed.getPoint(0, Point3(1.0f / 3, 1.0f / 3, 1.0f / 3)).z, 0.0f);
    // Scaling x leaves the normal of the z = 0 plane at +z.
    EXPECT_EQ(placed.getNormal(1, Point3(0.2f, 0.3f, 0.5f)), Point3(0, 0, 1));
    // Face 7 is out of range, so the zero point comes back.
    EXPECT_EQ(placed.getPoint(7, Point3(1, 0, 0)), Point3(0, 0, 0));

    // A shear: the normal of the tilted plane stays perpendicular to the placed face.
    Matrix3 shear(Point3(1.0f, 0.0f, 0.5f), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, 0));
    placed.init(shear, &info, shear, nullptr, shear, 0.0f);
    Point3 n = placed.getNormal(0, Point3(1, 0, 0));
    Point3 e1 = placed.getPoint(0, Point3(0, 1, 0)) - placed.getPoint(0, Point3(1, 0, 0));
    Point3 e2 = placed.getPoint(0, Point3(0, 0, 1)) - placed.getPoint(0, Point3(1, 0, 0));
    EXPECT_NEAR(n % e1, 0.0f, 1e-6f);
    EXPECT_NEAR(n % e2, 0.0f, 1e-6f);
    EXPECT_NEAR(n.Length(), 1.0f, 1e-6f);
}

TEST_F(MeshFixture, InstanceBaseTakesTransformsAndCountsSamples) {
    std::vector<std::string> log;
    auto* meshObj = new TestMeshObject(log, "m");
    INode* n = GetCOREInterface()->CreateObjectNode(meshObj);
    n->SetNodeTM(0, TransMatrix(Point3(0, 0, 5)));
    QuonCore core;
    // The node sits at z = 5 and the camera is offset by -20, so object to camera moves by -15 and
    // back by +15.
    core.getFrameData().worldToCamera.offs = Vector(0, 0, -20);
    auto* inst = static_cast<TestInstance*>(meshObj->newRenderInstance(n, &core, 7));
    EXPECT_EQ(inst->renderFlags, 7);
    EXPECT_EQ(inst->GetINode(), n);
    EXPECT_EQ(inst->objToWorld.GetTrans(), Point3(0, 0, 5));
    EXPECT_EQ(inst->objToCam.GetTrans(), Point3(0, 0, -15));
    EXPECT_EQ(inst->camToObj.GetTrans(), Point3(0, 0, 15));

    struct Case {
        int motionBlur, samples, expected;
    } cases[] = {{0, 5, 1}, {1, 5, 5}, {1, 1, 1}, {1, 0, 1}, {1, -3, 1}};
    for (const Case& c : cases) {
        core.getSequenceData().motionBlurOn = c.motionBlur;
        core.getSequenceData().geometrySamples = c.samples;
        EXPECT_EQ(inst->getNumGeometrySamples(&core), c.expected);
        EXPECT_EQ(meshObj->getNumGeometrySamples(&core, 0), c.expected);
    }
    // Without a core the count is 1.
    EXPECT_EQ(meshObj->getNumGeometrySamples(nullptr, 0), 1);

    QuonContext ctx;
    ctx.ray.direction = Vector(0, 0, -2);
    ctx.shade.shadingNormal = Vector(0, 0.6f, 0.8f);
    EXPECT_EQ(inst->shadeHit(ctx), 1);
    // 0.8 equals the dot product of the shading normal with the reversed unit ray direction
    // (0,0,1).
    EXPECT_FLOAT_EQ(ctx.result.color.x, 0.8f);
    EXPECT_EQ(ctx.result.alpha, 1.0f);
    meshObj->deleteRenderInstance(inst);
}

// Shade data whose face has the texture coordinates (0,0), (1,0), (0,1) or none.
class SquareShadeData : public DefaultShadeData {
public:
    bool present = true;
    // The coordinates at the three corners, or 0 when none are present.
    int faceTextureCoords(int, QuonContext&, Vector uvw[3]) override {
        if (!present)
            return 0;
        uvw[0] = Vector(0, 0, 0);
        uvw[1] = Vector(1, 0, 0);
        uvw[2] = Vector(0, 1, 0.5f);
        return 1;
    }
};

TEST(DefaultShadeData, InterpolatesTheFaceCoordinates) {
    SquareShadeData data;
    QuonContext ctx;
    ctx.shade.barycentric = Vector(0.5f, 0.25f, 0.25f);
    ctx.shade.faceEdge1 = Vector(2, 0, 0);
    ctx.shade.faceEdge2 = Vector(0, 3, 0);
    // Weights (0.5, 0.25, 0.25) over (0,0,0), (1,0,0) and (0,1,0.5) give u = 0.25, v = 0.25 and w
    // = 0.125.
    EXPECT_EQ(data.getUVWcoords(ctx, 1), Vector(0.25f, 0.25f, 0.125f));
    Vector bases[3];
    // The face edges are 2 and 3 long, but each basis comes out at unit length.
    data.getUVWbases(ctx, 1, bases);
    EXPECT_EQ(bases[0], Vector(1, 0, 0));
    EXPECT_EQ(bases[1], Vector(0, 1, 0));
    EXPECT_EQ(bases[2], Vector(0, 0, 1));
    EXPECT_EQ(data.getUVWnormal(ctx, 1), Vector(0, 0, 1));
    EXPECT_EQ(data.getShadeDataKind(), 7);
    data.present = false;
    // Without coordinates the result is the zero vector, and the bump bases are zero except the
    // third, which is +z.
    EXPECT_EQ(data.getUVWcoords(ctx, 1), Vector());
    data.getBumpBases(ctx, 1, bases);
    EXPECT_EQ(bases[0], Vector());
    EXPECT_EQ(bases[2], Vector(0, 0, 1));
}

} // namespace
