// The viewport preview: which faces carry a preview hair, when the preview is rebuilt, and the
// icon, label and hairs drawn, hit-tested and bounded through the recording graphics window.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/fur/FurDialogProcs.h"
#include "plugins/fur/FurIcon.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/ViewExp.h"
#include "standins/qrender/StaticMeshInfo.h"
#include "standins/qrender/StaticTransformedMesh.h"
#include "tests/plugins/fur/FurTestSupport.h"
#include "tests/plugins/fur/HairTestDoubles.h"
#include "tests/support/TestTexmaps.h"

namespace {

using namespace fur;
using furtest::FurFixture;
using QUtils::Vector;

// Records the faces it is asked for; drops the hairs of the faces listed.
class RecordingGenerator : public furtest::FixedGenerator {
public:
    // FixedGenerator makes its hairs through mapper_, a ScriptedMapper with no functions set, so
    // every map answers its neutral value and each recorded hair has the default shape.
    RecordingGenerator() : FixedGenerator(mapper_) {}
    // faces and hairs hold the arguments of each generateHair call in call order. dropFaces lists
    // the faces whose hairs are reported as not made.
    std::vector<int> faces, hairs, dropFaces;
    int generateHair(int face, int hair, const Vector v[3], const Vector n[3], Vector* knots,
                     Vector* fa, Vector* fb) override {
        // The call is recorded before the drop check, so faces also lists the faces whose hair is
        // dropped.
        faces.push_back(face);
        hairs.push_back(hair);
        // Returning 0 without calling the base reports a failed hair and leaves the knot and frame
        // arrays unwritten.
        if (std::find(dropFaces.begin(), dropFaces.end(), face) != dropFaces.end())
            return 0;
        return FixedGenerator::generateHair(face, hair, v, n, knots, fa, fb);
    }

private:
    furtest::ScriptedMapper mapper_;
};

// Drives buildPreviewHairList directly with a placed mesh and a FurPreview cache, with no fur
// object involved. The same cache_ is reused across calls within a test.
class FurPreviewList : public FurFixture {
protected:
    // A strip of `faces` triangles placed in world space.
    void placeStrip(int faces) {
        // gridMesh makes two triangles per cell, so faces / 2 cells by one row give `faces`
        // triangles. For example, 10 gives a 5 by 1 grid. An odd count loses one face.
        INode* n = makeMeshNode(furtest::gridMesh(faces / 2, 1));
        // The mesh info is filled from the node's world state at time 0. placed_ then reads its
        // faces through info_, so info_ must stay alive as long as placed_.
        info_.update(n, n->EvalWorldState(0).obj, 0, nullptr, 0);
        placed_.init(Matrix3(), &info_, Matrix3(), nullptr, Matrix3(), 0.0f);
    }
    QUtils::StaticMeshInfo info_;
    QUtils::StaticTransformedMesh placed_;
    FurPreview cache_;
};

// With 10 faces, maxHairs 4 splits the strip into shares of 2.5 faces ending at 2.5, 5, 7.5 and
// 10, and the expected faces 2, 4, 7 and 9 are the faces holding those ends. The same reading
// gives face 9 alone for maxHairs 1. A maximum at or above the face count asks for every face
// once. Zero or a negative count asks for none.
TEST_F(FurPreviewList, FacesAreSpreadEvenly) {
    placeStrip(10);
    struct {
        int maxHairs;
        std::vector<int> faces;
    } cases[] = {
        {4, {2, 4, 7, 9}},
        {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {25, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {1, {9}},
        {0, {}},
        {-7, {}},
    };
    for (const auto& c : cases) {
        // A new generator per case keeps faces and hairs to this case's calls only. cache_ carries
        // over between cases, so the hairCount check also shows that each build replaces the
        // earlier list.
        RecordingGenerator gen;
        buildPreviewHairList(cache_, &placed_, gen, c.maxHairs);
        EXPECT_EQ(gen.faces, c.faces) << c.maxHairs;
        EXPECT_EQ(cache_.hairCount, int(c.faces.size()));
        // Each face is asked for hair index 0 only, one preview hair per chosen face.
        for (int h : gen.hairs)
            EXPECT_EQ(h, 0) << "hair 0 of each face";
    }
}

TEST_F(FurPreviewList, ADroppedHairLeavesItsRecordToTheNextFace) {
    placeStrip(10);
    RecordingGenerator gen;
    // Faces 2 and 7 still get asked for, but they produce nothing. The two remaining hairs fill
    // records 0 and 1 with no gap left by the dropped ones.
    gen.dropFaces = {2, 7};
    buildPreviewHairList(cache_, &placed_, gen, 4);
    EXPECT_EQ(gen.faces, (std::vector<int>{2, 4, 7, 9}));
    ASSERT_EQ(cache_.hairCount, 2);
    // The records hold the hairs of faces 4 and 9, roots on those faces.
    for (int i = 0; i < 2; ++i) {
        int face = i == 0 ? 4 : 9;
        // The expected root is hair 0's root weights on that face, mapped through the placed mesh.
        // Only x and y are compared against the first knot.
        Vector b = QUtils::hairRootBarycentric(face, 0);
        Point3 root = placed_.getPoint(face, Point3(b.x, b.y, b.z));
        const Vector& k0 = cache_.hairs[size_t(i)].points[0];
        EXPECT_NEAR(k0.x, root.x, 1e-4f);
        EXPECT_NEAR(k0.y, root.y, 1e-4f);
        // Eight knots is FixedGenerator's default numKnots.
        EXPECT_EQ(cache_.hairs[size_t(i)].knotCount, 8);
    }
}

TEST_F(FurPreviewList, NoMeshNoHairs) {
    RecordingGenerator gen;
    // Neither a null mesh nor a mesh that was never initialised reaches the generator, which the
    // empty faces check at the end confirms.
    buildPreviewHairList(cache_, nullptr, gen, 10);
    EXPECT_EQ(cache_.hairCount, 0);
    QUtils::StaticTransformedMesh unset;
    buildPreviewHairList(cache_, &unset, gen, 10);
    EXPECT_EQ(cache_.hairCount, 0);
    EXPECT_TRUE(gen.faces.empty());
}

// A fur object on a source node in the scene, drawn into the active view.
class FurDisplay : public FurFixture {
protected:
    // A 3 by 2 grid source gives 12 faces, one preview hair each under the default maximum. fur_
    // is put into the scene through a node, and TearDown deletes only what loose_ still lists.
    void SetUp() override {
        FurFixture::SetUp();
        source_ = makeMeshNode(furtest::gridMesh(3, 2)); // 12 faces
        fur_ = makeFur();
        block(fur_, kParamsBlock)->SetValue(sourceNode, 0, source_);
        node_ = ip()->CreateObjectNode(fur_);
        loose_.clear(); // the scene owns it now
        view_ = ip()->GetActiveViewport();
    }
    IParamBlock2* display() { return block(fur_, kDisplayBlock); }
    // Holds the records of the active view's graphics window since the last clearRecords, which
    // redraw calls first.
    const std::vector<GWRecord>& drawn() { return view_->getGW()->records(); }
    // Clearing before Display makes drawn() hold exactly one frame's drawing, so the record
    // indices the tests use start at 0.
    void redraw(TimeValue t) {
        view_->getGW()->clearRecords();
        fur_->Display(t, node_, view_, 0);
    }
    // Counts the records of one primitive kind in the last redraw.
    int count(GWPrimitive kind) {
        return int(std::count_if(drawn().begin(), drawn().end(),
                                 [&](const GWRecord& r) { return r.kind == kind; }));
    }

    INode* source_ = nullptr;
    INode* node_ = nullptr;
    QuonFur* fur_ = nullptr;
    ViewExp* view_ = nullptr;
};

TEST_F(FurDisplay, OneHairPerFaceUpToTheMaximum) {
    redraw(0);
    // With the default maximum, every one of the 12 faces gets a hair, and the preview remembers
    // it was built for time 0.
    EXPECT_EQ(fur_->preview().hairCount, 12);
    EXPECT_EQ(fur_->preview().time, 0);
    display()->SetValue(viewport_maxHairs, 0, 5);
    redraw(0);
    // Lowering the display block's maximum to 5 rebuilds the preview on the next redraw with five
    // hairs.
    EXPECT_EQ(fur_->preview().hairCount, 5);
    // Every knot lies in the bounds.
    const FurPreview& p = fur_->preview();
    // Only x and z are checked against the stored bounds.
    for (int h = 0; h < p.hairCount; ++h)
        for (int k = 0; k < p.hairs[size_t(h)].knotCount; ++k) {
            const Vector& v = p.hairs[size_t(h)].points[size_t(k)];
            EXPECT_TRUE(v.x >= p.boundsMin.x && v.x <= p.boundsMax.x);
            EXPECT_TRUE(v.z >= p.boundsMin.z && v.z <= p.boundsMax.z);
        }
    // Maximum counts from a scene that are not positive give no hairs.
    display()->SetValue(viewport_maxHairs, 0, -3);
    // A negative maximum gives an empty preview rather than an error.
    redraw(0);
    EXPECT_EQ(fur_->preview().hairCount, 0);
}

TEST_F(FurDisplay, HairsFollowTheSourceInWorldSpace) {
    // Raising the source by 50 must carry the hairs with it. The first knot is the root on the
    // moved face, and the lowest bound equals it, so no hair reaches below the source.
    source_->SetNodeTM(0, TransMatrix(Point3(0, 0, 50)));
    redraw(0);
    ASSERT_GT(fur_->preview().hairCount, 0);
    EXPECT_NEAR(fur_->preview().hairs[0].points[0].z, 50.0f, 1e-4f);
    EXPECT_NEAR(fur_->preview().boundsMin.z, 50.0f, 1e-3f);
}

TEST_F(FurDisplay, KnotCountsFromTheSceneAreBroughtIntoRange) {
    struct {
        int set, knots;
    } cases[] = {{500, 100}, {0, 2}, {-9, 2}, {3, 3}};
    for (auto c : cases) {
        block(fur_, kParamsBlock)->SetValue(numKnots, 0, c.set);
        redraw(0);
        ASSERT_GT(fur_->preview().hairCount, 0) << c.set;
        EXPECT_EQ(fur_->preview().hairs[0].knotCount, c.knots) << c.set;
    }
}

TEST_F(FurDisplay, AutomaticUpdateOffKeepsTheEarlierFrameUntilManualUpdate) {
    // A source that moves over time.
    AnimateOn();
    // Keys at frames 0 and 1600 move the source from z 0 to z 100 between those frames.
    source_->SetNodeTM(0, Matrix3());
    source_->SetNodeTM(1600, TransMatrix(Point3(0, 0, 100)));
    AnimateOff();
    redraw(0);
    const float z0 = fur_->preview().hairs[0].points[0].z;
    // With automatic update off, neither a redraw at the same time nor one at 1600 rebuilds, so
    // the frame-0 root height z0 stays.
    display()->SetValue(viewport_autoUpdate, 0, 0);
    redraw(0);
    redraw(1600);
    EXPECT_FLOAT_EQ(fur_->preview().hairs[0].points[0].z, z0);

    // "Manual update" in the Viewport display rollout, at the host's current time.
    RecordingDependent watcher(fur_);
    // Opening the rollouts gives the display block a map to send the button command through. The
    // host time is set to 1600 first because the update uses the host's current time.
    fur_->BeginEditParams(ip(), 0, nullptr);
    ip()->SetTime(1600);
    display()->GetMap()->Command(1600, kManualUpdateButton);
    EXPECT_EQ(fur_->preview().time, 1600);
    // The hairs move rigidly with the source, so the root rises by exactly the 100 the source
    // moved. The single REFMSG_CHANGE shows the object tells its dependents once.
    EXPECT_NEAR(fur_->preview().hairs[0].points[0].z, z0 + 100.0f, 1e-3f);
    EXPECT_EQ(watcher.Count(REFMSG_CHANGE), 1);
    // The rollouts are closed before the fixture resets the scene.
    fur_->EndEditParams(ip(), END_EDIT_REMOVEUI, nullptr);
}

TEST_F(FurDisplay, PreviewOffFreesAtOnceAndKeepsTheBounds) {
    redraw(0);
    ASSERT_GT(fur_->preview().hairCount, 0);
    const Point3 lo = fur_->preview().boundsMin;
    // Switching the preview off empties the hair storage on the next redraw, not only the count,
    // while boundsMin keeps its earlier value for the bound box. Switching it on again rebuilds
    // all 12 hairs.
    display()->SetValue(viewport_preview, 0, 0);
    redraw(0);
    EXPECT_EQ(fur_->preview().hairCount, 0);
    EXPECT_TRUE(fur_->preview().hairs.empty());
    EXPECT_EQ(fur_->preview().boundsMin, lo);
    display()->SetValue(viewport_preview, 0, 1);
    redraw(0);
    EXPECT_EQ(fur_->preview().hairCount, 12);
}

TEST_F(FurDisplay, WithoutASourceOrWithAFailingOneTheIconStillShows) {
    // With no source there are no hairs, but the icon's two triangles and the label's two text
    // records are still drawn.
    block(fur_, kParamsBlock)->SetValue(sourceNode, 0, static_cast<INode*>(nullptr));
    redraw(0);
    EXPECT_EQ(fur_->preview().hairCount, 0);
    EXPECT_EQ(count(GWPrimitive::Triangle), 2);
    EXPECT_EQ(count(GWPrimitive::Text), 2);

    // A source mesh object set to fail must neither throw out of Display nor stop the icon from
    // being drawn.
    auto* failing = new TestMeshObject(furtest::gridMesh(1, 1));
    failing->SetFailing(true);
    INode* bad = ip()->CreateObjectNode(failing);
    block(fur_, kParamsBlock)->SetValue(sourceNode, 0, bad);
    EXPECT_NO_THROW(redraw(0));
    EXPECT_EQ(fur_->preview().hairCount, 0);
    EXPECT_EQ(count(GWPrimitive::Triangle), 2);
}

TEST_F(FurDisplay, MapsDriveThePreviewHairs) {
    IParamBlock2* maps = block(fur_, kMapsBlock);
    redraw(0);
    // p is a reference into the fur's preview, so it shows each later rebuild without being
    // fetched again.
    const FurPreview& p = fur_->preview();
    ASSERT_EQ(p.hairCount, 12);
    // Measures the first segment of hair 0, which scales with the hair's length.
    auto segment = [&] {
        const PreviewHair& h = p.hairs[0];
        const Vector d = h.points[1] - h.points[0];
        return QUtils::length(d);
    };
    const float full = segment();

    auto* half = new ConstantTexmap(AColor(0.5f, 0.5f, 0.5f, 1.0f), 0.5f);
    // The cast selects the Texmap overload of SetValue. A constant 0.5 on the length map halves
    // every segment, and redrawing at 160 shows that the map is updated for the displayed time
    // only.
    maps->SetValue(map_length, 0, static_cast<Texmap*>(half));
    redraw(160);
    ASSERT_EQ(p.hairCount, 12);
    EXPECT_NEAR(segment(), full * 0.5f, 1e-4f);
    EXPECT_EQ(half->UpdateTimes(), (std::vector<TimeValue>{160})) << "updated for the time shown";

    auto* none = new ConstantTexmap(AColor(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
    maps->SetValue(map_density, 0, static_cast<Texmap*>(none));
    redraw(0);
    EXPECT_EQ(p.hairCount, 0) << "density 0 drops every hair";
    // Turning the density map's switch off restores all 12 hairs and leaves the map's update count
    // unchanged.
    maps->SetValue(map_density_on, 0, 0);
    const int updates = none->UpdateCount();
    redraw(0);
    EXPECT_EQ(p.hairCount, 12) << "a map switched off is not used";
    EXPECT_EQ(none->UpdateCount(), updates) << "nor updated";
}

TEST_F(FurDisplay, IconLabelAndHairs) {
    display()->SetValue(viewport_maxHairs, 0, 2);
    node_->SetNodeTM(0, TransMatrix(Point3(100, 50, 0)));
    // Doubling the world width doubles the icon units. For example, corner Q0 at (-40, -40)
    // becomes (-80, -80), and moving it by the node's (100, 50) gives (20, -30). Q1 at (40, -40)
    // likewise becomes (180, -30).
    view_->SetVPWorldWidth(720.0f); // icon units twice as large
    redraw(0);
    const auto& r = drawn();
    ASSERT_EQ(count(GWPrimitive::Triangle), 2);
    // Triangles (Q0, Q1, Q2) and (Q2, Q3, Q0) with their normals, under the icon transform.
    EXPECT_EQ(r[0].world[0], Point3(20, -30, 0));
    EXPECT_EQ(r[0].world[1], Point3(180, -30, 0));
    EXPECT_EQ(r[0].world[2], Point3(180, 130, 0));
    EXPECT_EQ(r[1].world[0], Point3(180, 130, 0));
    EXPECT_EQ(r[1].world[1], Point3(-0.0f + 20, 130, 0));
    for (int t = 0; t < 2; ++t)
        for (const Point3& n : r[size_t(t)].normals)
            EXPECT_EQ(n, Point3(0, 0, 1));
    // Eleven icon lines: the square, its diagonals, the stem and four strokes.
    std::vector<std::pair<Point3, Point3>> want = {
        {{-40, -40, 0}, {40, -40, 0}}, {{40, -40, 0}, {40, 40, 0}},  {{40, 40, 0}, {-40, 40, 0}},
        {{-40, 40, 0}, {-40, -40, 0}}, {{-40, -40, 0}, {40, 40, 0}}, {{40, -40, 0}, {-40, 40, 0}},
        {{0, 0, 0}, {0, 0, 40}},       {{0, 0, 40}, {-8, -8, 32}},   {{0, 0, 40}, {8, -8, 32}},
        {{0, 0, 40}, {8, 8, 32}},      {{0, 0, 40}, {-8, 8, 32}},
    };
    // The 11 polylines follow the two triangles in records 2 to 12, each endpoint scaled by 2 and
    // moved by the node's position.
    for (size_t i = 0; i < want.size(); ++i) {
        const GWRecord& s = r[2 + i];
        ASSERT_EQ(s.kind, GWPrimitive::Polyline) << i;
        Point3 a = want[i].first * 2.0f + Point3(100, 50, 0);
        Point3 b = want[i].second * 2.0f + Point3(100, 50, 0);
        EXPECT_NEAR((s.world[0] - a).Length(), 0.0f, 1e-4f) << i;
        EXPECT_NEAR((s.world[1] - b).Length(), 0.0f, 1e-4f) << i;
    }
    // The label centred at the icon's centre: black, then white a pixel up and left.
    const GWRecord& black = r[13];
    const GWRecord& white = r[14];
    ASSERT_EQ(black.kind, GWPrimitive::Text);
    EXPECT_EQ(black.text, "QuonFur");
    EXPECT_EQ(black.color, Point3(0, 0, 0));
    EXPECT_EQ(black.screen[0], Point3(100 - 21, 50 - 6, 0));
    EXPECT_EQ(white.text, "QuonFur");
    EXPECT_EQ(white.color, Point3(1, 1, 1));
    EXPECT_EQ(white.screen[0], Point3(100 - 22, 50 - 7, 0));
    // The hairs, last hair first, each from its tip towards its root.
    const FurPreview& p = fur_->preview();
    ASSERT_EQ(p.hairCount, 2);
    // Hair records start at 15. Each of the two hairs adds 7 segment records, from knot 7 down to
    // knot 1, with the later hair first. The final count of 29 records shows nothing else is drawn
    // after them.
    size_t at = 15;
    for (int h = 1; h >= 0; --h) {
        for (int k = 7; k >= 1; --k, ++at) {
            ASSERT_LT(at, r.size());
            const Vector& a = p.hairs[size_t(h)].points[size_t(k)];
            EXPECT_EQ(r[at].world[0], Point3(a.x, a.y, a.z)) << h << " " << k;
        }
    }
    EXPECT_EQ(at, r.size());
    // In the node's wire colour.
    DWORD wire = node_->GetWireColor();
    // Record 2, the first icon line, is drawn in the wire colour with each channel scaled from
    // 0–255 to 0–1.
    EXPECT_EQ(r[2].color,
              Point3(GetRValue(wire) / 255.0f, GetGValue(wire) / 255.0f, GetBValue(wire) / 255.0f));
}

TEST_F(FurDisplay, IconColour) {
    struct {
        bool selected, frozen;
        Point3 colour;
    } cases[] = {
        {true, false, GetUIColor(COLOR_SELECTION)},
        {true, true, GetUIColor(COLOR_FREEZE)},
        {false, true, GetUIColor(COLOR_FREEZE)},
    };
    // Frozen wins over selected: both frozen cases expect the freeze colour. Records 0 and 2 are
    // the first triangle and the first icon line.
    for (auto c : cases) {
        if (c.selected)
            ip()->SelectNode(node_);
        else
            ip()->ClearNodeSelection();
        node_->Freeze(c.frozen);
        redraw(0);
        EXPECT_EQ(drawn()[0].color, c.colour);
        EXPECT_EQ(drawn()[2].color, c.colour);
    }
}

TEST_F(FurDisplay, HitTest) {
    // With the preview off, only the icon and label are tested for hits.
    display()->SetValue(viewport_preview, 0, 0);
    GraphicsWindow* gw = view_->getGW();
    const DWORD limits = gw->getRndLimits();
    struct {
        int type, crossing;
        IPoint2 p[2];
        int hit;
    } cases[] = {
        {HITTYPE_POINT, 1, {{0, -42}, {}}, 1},         // within 4 pixels of the base edge
        {HITTYPE_POINT, 1, {{300, 300}, {}}, 0},       // nowhere near
        {HITTYPE_BOX, 1, {{30, 30}, {60, 60}}, 1},     // reaches into the box
        {HITTYPE_BOX, 1, {{500, 500}, {600, 600}}, 0}, // crossing box elsewhere
        {HITTYPE_BOX, 0, {{500, 500}, {600, 600}}, 1}, // window selection: always
    };
    for (auto& c : cases) {
        EXPECT_EQ(fur_->HitTest(0, node_, c.type, c.crossing, 0, c.p, view_), c.hit)
            << c.type << " " << c.crossing << " " << c.p[0].x;
        // Hit testing changes the graphics window's render limits during the test and must put
        // them back after every case.
        EXPECT_EQ(gw->getRndLimits(), limits) << "limits restored";
    }
}

TEST_F(FurDisplay, WorldBoundBox) {
    // With the preview off, the box is the icon around the node at (200, 0, 0): x from 160 to 240,
    // y from -40 to 40, z up to 40.
    node_->SetNodeTM(0, TransMatrix(Point3(200, 0, 0)));
    display()->SetValue(viewport_preview, 0, 0);
    Box3 box;
    fur_->GetWorldBoundBox(0, node_, view_, box);
    // The icon box at the node, widened to the label's half-size (21) around the node.
    EXPECT_EQ(box.pmin, Point3(160, -40, -21));
    EXPECT_EQ(box.pmax, Point3(240, 40, 40));

    display()->SetValue(viewport_preview, 0, 1);
    // Once the preview is built, the world box must also hold every hair. Its left edge comes from
    // the hairs, because the source sits near the origin, left of the icon at x 200.
    redraw(0);
    fur_->GetWorldBoundBox(0, node_, view_, box);
    const FurPreview& p = fur_->preview();
    ASSERT_TRUE(p.hasBounds());
    EXPECT_EQ(box.pmin.x, p.boundsMin.x) << "the source's hairs lie left of the icon";
    for (int a = 0; a < 3; ++a) {
        EXPECT_LE(box.pmin[a], p.boundsMin[a]);
        EXPECT_GE(box.pmax[a], p.boundsMax[a]);
    }
}

} // namespace
