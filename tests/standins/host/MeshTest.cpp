// Meshes: faces, material ids, smoothing, map channels that may be absent, selection.
#include <gtest/gtest.h>

#include "standins/host/Mesh.h"

namespace {

// Two triangles folded along the x axis: face 0 in the z = 0 plane, face 1 rising in +z.
Mesh foldedPair() {
    Mesh m;
    m.setNumVerts(4);
    m.setVert(0, Point3(0, 0, 0));
    m.setVert(1, Point3(1, 0, 0));
    m.setVert(2, Point3(0, 1, 0));
    m.setVert(3, Point3(0, -1, 1));
    m.setNumFaces(2);
    m.face(0).setVerts(0, 1, 2);
    m.face(1).setVerts(1, 0, 3);
    return m;
}

TEST(HostMesh, MaterialIdLivesInTheUpperSixteenBitsOfTheFlags) {
    Mesh m = foldedPair();
    m.face(0).flags = 0x0007;
    m.setFaceMtlIndex(0, 3);
    EXPECT_EQ(m.face(0).flags, 0x00030007u);
    EXPECT_EQ(m.getFaceMtlIndex(0), 3);
    m.face(1).flags = 0xFFFF0000u;
    EXPECT_EQ(m.face(1).getMatID(), 0xFFFF);
}

TEST(HostMesh, MapChannelsAreAbsentUntilSupported) {
    Mesh m = foldedPair();
    UVVert uv;
    for (int ch : {-1, 0, 1, 2, 99, 100, 1000}) {
        SCOPED_TRACE(ch);
        EXPECT_FALSE(m.mapSupport(ch));
        EXPECT_FALSE(m.getMapCorner(ch, 0, 0, uv));
        EXPECT_EQ(m.getNumMapVerts(ch), 0);
    }
    m.setMapSupport(2);
    EXPECT_TRUE(m.mapSupport(2));
    EXPECT_FALSE(m.mapSupport(1)); // channels below stay absent
    EXPECT_EQ(m.Map(2).tf.size(), 2u);
    m.setNumMapVerts(2, 3);
    m.Map(2).tv = {UVVert(0, 0, 0), UVVert(1, 0, 0), UVVert(0, 1, 0.5f)};
    m.Map(2).tf[0] = TVFace(0, 1, 2);
    ASSERT_TRUE(m.getMapCorner(2, 0, 2, uv));
    EXPECT_EQ(uv, UVVert(0, 1, 0.5f));
    EXPECT_FALSE(m.getMapCorner(2, 2, 0, uv)); // no face 2
    EXPECT_FALSE(m.getMapCorner(2, 0, 3, uv)); // no corner 3
    m.Map(2).tf[1] = TVFace(0, 1, 7);          // a texture vertex that does not exist
    EXPECT_FALSE(m.getMapCorner(2, 1, 2, uv));
    EXPECT_FALSE(m.isValid());
    m.setMapSupport(2, false);
    EXPECT_FALSE(m.mapSupport(2));
    EXPECT_TRUE(m.isValid());
    m.setMapSupport(MAX_MESHMAPS); // outside the channel range: ignored
    EXPECT_FALSE(m.mapSupport(MAX_MESHMAPS));
}

TEST(HostMesh, ChangingTheFaceCountKeepsChannelsAndSelectionInStep) {
    Mesh m = foldedPair();
    m.setMapSupport(1);
    m.FaceSel().Set(1);
    m.setNumFaces(5);
    EXPECT_EQ(m.Map(1).tf.size(), 5u);
    EXPECT_EQ(m.FaceSel().GetSize(), 5);
    EXPECT_TRUE(m.FaceSel()[1]);
    EXPECT_FALSE(m.FaceSel()[4]);
    EXPECT_FALSE(m.FaceSel()[99]);
    EXPECT_EQ(m.FaceSel().NumberSet(), 1);
}

TEST(HostMesh, NormalsHonourSmoothingGroups) {
    Mesh m = foldedPair();
    EXPECT_EQ(m.getFaceNormal(0), Point3(0, 0, 1));
    const Point3 n1 = m.getFaceNormal(1);
    EXPECT_NEAR(n1.Length(), 1.0f, 1e-6f);
    // Unsmoothed faces keep their own normal at every corner.
    EXPECT_EQ(m.getCornerNormal(0, 0), Point3(0, 0, 1));
    // Sharing a smoothing group averages at the shared vertices only.
    m.face(0).setSmGroup(1);
    m.face(1).setSmGroup(1 | 4);
    const Point3 avg = (Point3(0, 0, 1) + n1).Normalize();
    const Point3 c = m.getCornerNormal(0, 0);
    EXPECT_NEAR(c.x, avg.x, 1e-6f);
    EXPECT_NEAR(c.y, avg.y, 1e-6f);
    EXPECT_NEAR(c.z, avg.z, 1e-6f);
    EXPECT_EQ(m.getCornerNormal(0, 2), Point3(0, 0, 1)); // vertex 2 is face 0's alone
    // No common group: no averaging.
    m.face(1).setSmGroup(2);
    EXPECT_EQ(m.getCornerNormal(0, 0), Point3(0, 0, 1));
}

TEST(HostMesh, DegenerateFacesHaveZeroNormalAndArea) {
    Mesh m = foldedPair();
    m.setVert(2, Point3(2, 0, 0)); // face 0 collapses onto the x axis
    EXPECT_EQ(m.FaceNormalUnnormalised(0).Length(), 0.0f);
    EXPECT_EQ(m.getFaceNormal(0), Point3(0, 0, 0));
}

TEST(HostMesh, ValidityCatchesFacesPastTheVertices) {
    Mesh m = foldedPair();
    EXPECT_TRUE(m.isValid());
    m.face(1).setVerts(0, 1, 4);
    EXPECT_FALSE(m.isValid());
}

TEST(HostMesh, BoundingBoxWithAndWithoutATransform) {
    Mesh m = foldedPair();
    Box3 b = m.getBoundingBox();
    EXPECT_EQ(b.Min(), Point3(0, -1, 0));
    EXPECT_EQ(b.Max(), Point3(1, 1, 1));
    Matrix3 tm = TransMatrix(Point3(10, 0, 0));
    EXPECT_EQ(m.getBoundingBox(&tm).Min(), Point3(10, -1, 0));
    EXPECT_TRUE(Mesh().getBoundingBox().IsEmpty());
}

} // namespace
