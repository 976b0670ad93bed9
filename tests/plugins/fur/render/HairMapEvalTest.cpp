// The fur's maps at hair roots: what a map sees of its shading context, the face's texture
// frame, direction maps around the normal, and the texture coordinates of hits with the W
// coordinate along the hair.
#include <gtest/gtest.h>

#include <cmath>

#include "plugins/fur/hair/HairGeneration.h"
#include "plugins/fur/render/FurSCTex.h"
#include "plugins/fur/render/FurShadingFaces.h"
#include "plugins/fur/render/HairMapEval.h"
#include "standins/quon/QuonContext.h"
#include "tests/plugins/fur/render/FurRenderSupport.h"
#include "tests/support/TestShadeContext.h"
#include "tests/support/TestTexmaps.h"

namespace {

using namespace furrendertest;

// One face (0,0,0), (10,0,0), (10,10,0) with texture coordinates in channel 1 given per corner.
Mesh oneFace(const Point3 uv[3], bool withUVs = true) {
    // The mesh is built in the order the map channel needs: vertex and face counts before the
    // face's corners, and map support before the channel's map vertices and texture face are
    // written.
    Mesh m;
    m.setNumVerts(3);
    m.setVert(0, Point3(0, 0, 0));
    m.setVert(1, Point3(10, 0, 0));
    m.setVert(2, Point3(10, 10, 0));
    m.setNumFaces(1);
    m.face(0).setVerts(0, 1, 2);
    // Channel 1's corners follow the face's corners, so corner i reads uv[i]; with withUVs false
    // the channel gets no map support, which the tests below treat as a face without coordinates.
    if (withUVs) {
        m.setMapSupport(1, true);
        m.setNumMapVerts(1, 3);
        for (int i = 0; i < 3; ++i)
            m.Map(1).tv[size_t(i)] = uv[i];
        m.Map(1).tf[0] = TVFace(0, 1, 2);
    }
    return m;
}

// Against kVerts, u grows along +X (corner 0 to 1) and v along +Y (corner 1 to 2), so the face's
// texture frame is the world X and Y axes.
const Point3 kPlanarUV[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
// The same corners as oneFace, for the functions that take the face's positions directly.
const Vector kVerts[3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};

TEST(HairMapEvalTest, MonoMapsSeeOnlyTheRootsTextureCoordinates) {
    PlacedMesh mesh(oneFace(kPlanarUV));
    ProbeTexmap probe(1, AColor(0.25f, 0.5f, 0.75f, 1));
    Vector bary(0.5f, 0.25f, 0.25f);
    // The root lies at 0.5 (0,0,0) + 0.25 (10,0,0) + 0.25 (10,10,0) = (5, 2.5, 0) in space, yet
    // the probe sees only its texture coordinates; the checks below show the point, normal and
    // view as fixed values.
    float v = evalHairMono(&probe, &mesh.placed(), 0, bary);
    // A mono evaluation returns the intensity of the colour the map gives.
    EXPECT_FLOAT_EQ(v, Color(0.25f, 0.5f, 0.75f).Intens());
    auto seen = probe.Samples();
    ASSERT_EQ(seen.size(), 1u);
    const ProbeSample& s = seen[0];
    EXPECT_TRUE(s.mono);
    // 0.5 (0,0) + 0.25 (1,0) + 0.25 (1,1)
    EXPECT_FLOAT_EQ(s.uvw.x, 0.5f);
    EXPECT_FLOAT_EQ(s.uvw.y, 0.25f);
    // A small fixed derivative of 0.001 on each axis is reported, not one taken from the face.
    EXPECT_EQ(s.duvw, Point3(0.001f, 0.001f, 0.001f));
    // Both positions read as the origin, not the root's (5, 2.5, 0).
    EXPECT_EQ(s.p, Point3(0, 0, 0));
    EXPECT_EQ(s.pObj, Point3(0, 0, 0));
    EXPECT_EQ(s.normal, Point3(0, 0, 1));
    EXPECT_EQ(s.view, Point3(0, 0, -1));
    EXPECT_EQ(s.time, 0);
    EXPECT_EQ(s.face, 0);
    EXPECT_TRUE(s.doMaps);
}

TEST(HairMapEvalTest, AbsentMapsGiveNeutralValuesWithoutEvaluating) {
    PlacedMesh mesh(oneFace(kPlanarUV));
    FurParamRecord record;
    HairMapEval mapper(record, &mesh.placed());
    Vector b(1, 0, 0), n(0.3f, 0.2f, 2.0f);
    // With an empty record every scalar map gives 1 and both direction maps give n exactly as
    // passed, without normalising it (here its length is about 2.03).
    EXPECT_EQ(mapper.mapLength(0, b, Vector(), n), 1.0f);
    EXPECT_EQ(mapper.mapBend(0, b, Vector(), n), 1.0f);
    EXPECT_EQ(mapper.mapGravity(0, b, Vector(), n), 1.0f);
    EXPECT_EQ(mapper.mapDensity(0, b, Vector(), n), 1.0f);
    EXPECT_EQ(mapper.mapThickness(0, b, Vector(), n), 1.0f);
    EXPECT_EQ(mapper.mapDirection(0, b, Vector(), n, kVerts), n);
    EXPECT_EQ(mapper.mapInitialDirection(0, b, Vector(), n, kVerts), n);
    // Each map slot reads its own map.
    ConstantTexmap half(AColor(0, 0, 0, 1), 0.5f), two(AColor(0, 0, 0, 1), 2.0f);
    // The slots are set after the mapper was built; the calls below still see them.
    record.thicknessMap = &two;
    record.densityMap = &half;
    EXPECT_EQ(mapper.mapThickness(0, b, Vector(), n), 2.0f);
    EXPECT_EQ(mapper.mapDensity(0, b, Vector(), n), 0.5f);
    EXPECT_EQ(mapper.mapLength(0, b, Vector(), n), 1.0f);
    // Only the density call evaluated the half map; the length call read its own empty slot and
    // touched nothing.
    EXPECT_EQ(half.EvalCount(), 1);
}

TEST(HairMapEvalTest, FaceTangentFrames) {
    struct Case {
        const char* name;
        Point3 uv[3];
        Vector first, second;
    };
    // first is the world direction in which u grows, second the one in which v grows; "mirrored u"
    // lowers u along +X, so first points along -X.
    const Case cases[] = {
        {"planar", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {1, 0, 0}, {0, 1, 0}},
        {"swapped", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 0}, {1, 0, 0}},
        {"mirrored u", {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {-1, 0, 0}, {0, 1, 0}},
        // No area in texture space: each direction from the edge that moves its coordinate.
        {"u only", {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, {1, 0, 0}, {0, 0, 0}},
        {"all equal", {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlacedMesh mesh(oneFace(c.uv));
        Vector first, second;
        // The call returns 1 whenever the channel has coordinates, also for the degenerate cases
        // with zero vectors.
        ASSERT_EQ(faceTangentFrame(&mesh.info(), 1, 0, kVerts, first, second), 1);
        EXPECT_NEAR(length(first - c.first), 0.0f, 1e-6);
        EXPECT_NEAR(length(second - c.second), 0.0f, 1e-6);
    }
    PlacedMesh bare(oneFace(kPlanarUV, false));
    Vector first, second;
    // A channel without map support, a channel index of 250 and a null mesh info each return 0.
    EXPECT_EQ(faceTangentFrame(&bare.info(), 1, 0, kVerts, first, second), 0);
    EXPECT_EQ(faceTangentFrame(&bare.info(), 250, 0, kVerts, first, second), 0);
    EXPECT_EQ(faceTangentFrame(nullptr, 1, 0, kVerts, first, second), 0);
}

TEST(HairMapEvalTest, DirectionMapsTurnColoursAroundTheNormal) {
    PlacedMesh mesh(oneFace(kPlanarUV));
    Vector b(1, 0, 0), n(0, 0, 2); // not normalised
    struct Case {
        AColor colour;
        Vector expected;
    };
    // Red and green minus one half weight the unit texture frame, blue weights n as passed: (1,
    // 0.5, 1) gives 0.5 (1,0,0) + 0 (0,1,0) + 1 (0,0,2) = (0.5, 0, 2); a blue of 0 with red and
    // green at one half leaves a zero direction.
    const Case cases[] = {
        {AColor(0.5f, 0.5f, 1, 1), n},
        {AColor(1, 0.5f, 1, 1), Vector(0.5f, 0, 2)},
        {AColor(0.5f, 0, 0.5f, 1), Vector(0, -0.5f, 1)},
        {AColor(0.5f, 0.5f, 0, 1), Vector(0, 0, 0)},
    };
    for (const Case& c : cases) {
        ConstantTexmap map(c.colour);
        Vector d = evalHairDirection(&map, &mesh.placed(), 1, 0, b, n, kVerts);
        EXPECT_NEAR(length(d - c.expected), 0.0f, 1e-6);
    }
    // Texture coordinates without area: only b N remains.
    const Point3 flat[3] = {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
    PlacedMesh degenerate(oneFace(flat));
    ConstantTexmap tilt(AColor(1, 0, 0.25f, 1));
    // Both frame vectors are zero here, so red and green add nothing: 0.25 (0,0,2) = (0,0,0.5).
    EXPECT_EQ(evalHairDirection(&tilt, &degenerate.placed(), 1, 0, b, n, kVerts), 0.25f * n);
    // Without coordinates in the channel: a frame around the normal...
    PlacedMesh bare(oneFace(kPlanarUV, false));
    Vector tilted(0, 1, 1);
    Vector d = evalHairDirection(&tilt, &bare.placed(), 1, 0, b, tilted, kVerts);
    // For (0,1,1), cross with X is (0,1,-1), so the second axis is (0, 0.707, -0.707) after
    // normalising.
    Vector t1(1, 0, 0), t2 = normalize(cross(tilted, t1));
    EXPECT_NEAR(length(d - (0.5f * t1 - 0.5f * t2 + 0.25f * tilted)), 0.0f, 1e-6);
    // ...and for a normal along Z (either way) the frame of X, the limit of a normal leaning
    // towards +Y, as for a ground plane without coordinates.
    for (const Vector& z : {Vector(0, 0, 1), Vector(0, 0, -1), Vector(0, 0, 3)}) {
        const Vector along = evalHairDirection(&tilt, &bare.placed(), 1, 0, b, z, kVerts);
        // For (0,0,1) and (0,0,3) the second axis is +Y, for (0,0,-1) it is -Y, so flipping the
        // normal flips that axis; for (0,0,3) the blue term is (0,0,0.75).
        const Vector x(1, 0, 0), y = normalize(cross(z, x));
        EXPECT_EQ(along, 0.5f * x - 0.5f * y + 0.25f * z) << z.z;
    }
    const Vector leaning(0, 1e-4f, 1);
    const Vector near = evalHairDirection(&tilt, &bare.placed(), 1, 0, b, leaning, kVerts);
    const Vector along = evalHairDirection(&tilt, &bare.placed(), 1, 0, b, Vector(0, 0, 1), kVerts);
    // A normal only 1e-4 off Z gives nearly the same direction as Z itself, so the frame has no
    // jump there.
    EXPECT_NEAR(length(near - along), 0.0f, 1e-3f);
}

// A generator of straight hairs for the mapper's effect on generation.
class PlainGenerator : public QUtils::HairGenerator {
public:
    // The free QUtils::generateHair under test reads these fixed answers: three knots, length 4,
    // no bend, gravity or variation; the overridden generateHair and hairRootBarycentric return
    // zero values.
    int getNumSides() override { return 4; }
    int getNumKnots() override { return 3; }
    void getSideDirections(float*& c, float*& s) override { c = s = nullptr; }
    float getThickness() override { return 0.1f; }
    Vector getGravity() override { return Vector(); }
    float getLength() override { return 4.0f; }
    float getBend() override { return 0.0f; }
    float getLengthVar() override { return 0.0f; }
    float getDirectionVar() override { return 0.0f; }
    float getThicknessVar() override { return 0.0f; }
    float getGravityVar() override { return 0.0f; }
    int getFlatNormals() override { return 1; }
    int generateHair(int, int, const Vector*, const Vector*, Vector*, Vector*, Vector*) override {
        return 0;
    }
    Vector hairRootBarycentric(int, int) override { return Vector(); }
};

TEST(HairMapEvalTest, DirectionsWithoutLengthDropTheHair) {
    const Vector up[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    Vector knots[3];
    PlainGenerator gen;
    PlacedMesh mesh(oneFace(kPlanarUV));
    FurParamRecord record;
    HairMapEval mapper(record, &mesh.placed());
    // Without maps the hair is generated: the call returns 1.
    ASSERT_EQ(QUtils::generateHair(gen, mapper, 0, 0, kVerts, up, knots, nullptr, nullptr), 1);
    ConstantTexmap flat(AColor(0.5f, 0.5f, 0, 1));
    record.initialDirectionMap = &flat;
    // This colour makes a zero initial direction, as in the last direction case above, and the
    // hair is dropped with a return of 0.
    EXPECT_EQ(QUtils::generateHair(gen, mapper, 0, 0, kVerts, up, knots, nullptr, nullptr), 0);
    // No texture frame and a normal along Z (a ground plane): the hair grows, along the map.
    PlacedMesh bare(oneFace(kPlanarUV, false));
    HairMapEval bareMapper(record, &bare.placed());
    // Blue 1 with red and green at one half gives back the normal, here +Z, so with no texture
    // frame the hair still grows upwards.
    ConstantTexmap straight(AColor(0.5f, 0.5f, 1, 1));
    record.initialDirectionMap = &straight;
    EXPECT_EQ(QUtils::generateHair(gen, bareMapper, 0, 0, kVerts, up, knots, nullptr, nullptr), 1);
    for (const Vector& k : knots)
        EXPECT_TRUE(std::isfinite(k.x) && std::isfinite(k.y) && std::isfinite(k.z));
    EXPECT_GT(knots[2].z, knots[0].z);
}

TEST(HairMapEvalTest, ShadingContextConstants) {
    PlacedMesh mesh(oneFace(kPlanarUV));
    FurSCTex sc(&mesh.placed(), 0, Vector(0, 0, 1));
    // Channel 1 reads (1,1,0), while channel 2 and a negative channel read zero.
    EXPECT_EQ(sc.UVW(1), Point3(1, 1, 0));
    EXPECT_EQ(sc.UVW(2), Point3(0, 0, 0));
    EXPECT_EQ(sc.UVW(-1), Point3(0, 0, 0));
    Point3 mn, mx;
    sc.ObjectBox(mn, mx);
    EXPECT_EQ(mn, Point3(0, 0, 0));
    EXPECT_EQ(mx, Point3(1, 1, 1));
    // The object box is the unit box, and the point relative to it is a fixed (-1,-1,-1).
    EXPECT_EQ(sc.PObjRelBox(), Point3(-1, -1, -1));
    EXPECT_EQ(sc.RayDiam(), 0.0f);
    EXPECT_EQ(sc.InMtlEditor(), 1);
    EXPECT_EQ(sc.ProjType(), 1);
    EXPECT_EQ(sc.Light(0), nullptr);
    EXPECT_EQ(sc.NodeID(), -1);
    EXPECT_EQ(sc.globContext, nullptr);
    EXPECT_EQ(sc.NRenderElements(), 0);
    sc.SetNormal(Point3(1, 0, 0));
    EXPECT_EQ(sc.Normal(), Point3(1, 0, 0));
    // SetNormal changes the geometric normal too.
    EXPECT_EQ(sc.GNormal(), Point3(1, 0, 0));
    sc.SetView(Point3(0, 1, 0));
    EXPECT_EQ(sc.V(), Point3(0, 1, 0));
    EXPECT_EQ(sc.PointTo(Point3(1, 2, 3), REF_WORLD), Point3(1, 2, 3));
    // The reflect vector stays +Z after the normal and view were changed above.
    EXPECT_EQ(sc.ReflectVector(), Point3(0, 0, 1));
}

TEST(HairMapEvalTest, HitTextureCoordinatesWithTheHairsW) {
    PlacedMesh mesh(oneFace(kPlanarUV));
    PlacedMesh bare(oneFace(kPlanarUV, false));
    QUtils::QuonContext ctx;
    // The texture coordinate functions take the face and W from the context's shade data.
    ctx.shade.faceIndex = 0;
    ctx.shade.w = 0.375f;
    Vector uvw[3];
    // W generation off, or another channel: the face's coordinates as they are.
    EXPECT_EQ(furFaceTextureCoords(&mesh.info(), 0, 0, 1, 1, ctx, uvw), 1);
    EXPECT_EQ(uvw[2], Vector(1, 1, 0));
    // Without coordinates in the channel asked for, the call returns 0 and leaves zeros in the
    // output.
    EXPECT_EQ(furFaceTextureCoords(&bare.info(), 0, 1, 2, 1, ctx, uvw), 0);
    EXPECT_EQ(uvw[0], Vector(0, 0, 0));
    // In the W channel W runs along the hair.
    EXPECT_EQ(furFaceTextureCoords(&mesh.info(), 0, 1, 1, 1, ctx, uvw), 1);
    EXPECT_EQ(uvw[1], Vector(1, 0, 0.375f));
    // A face without coordinates there reports (0, 0, w).
    EXPECT_EQ(furFaceTextureCoords(&bare.info(), 0, 1, 1, 1, ctx, uvw), 1);
    for (const Vector& c : uvw)
        EXPECT_EQ(c, Vector(0, 0, 0.375f));
    // Through the shade-data face, blended with the root's barycentric coordinates.
    FurShadeData data;
    data.mesh = &bare.placed();
    data.generateW = 1;
    data.wChannel = 1;
    ctx.shade.barycentric = Vector(0.2f, 0.3f, 0.5f);
    // The face without coordinates gives (0,0,w) whatever the barycentric weights are.
    EXPECT_EQ(data.getUVWcoords(ctx, 1), Vector(0, 0, 0.375f));
    data.mesh = &mesh.placed();
    // 0.2 (0,0) + 0.3 (1,0) + 0.5 (1,1) = (0.8, 0.5); each corner carries W 0.375, so the blend
    // keeps it.
    Vector blended = data.getUVWcoords(ctx, 1);
    EXPECT_NEAR(blended.x, 0.8f, 1e-6);
    EXPECT_NEAR(blended.y, 0.5f, 1e-6);
    EXPECT_NEAR(blended.z, 0.375f, 1e-6);
}

} // namespace
