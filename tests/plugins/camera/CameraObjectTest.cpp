// The camera object as the host drives it: defaults, interfaces, the legacy chunk and its
// migration, white-balance presets, enabling rules, camera queries, the viewport shear, the
// depth-of-field display, the vertical-shift button and one-click placement.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "plugins/camera/CameraClassDesc.h"
#include "plugins/camera/CameraDlgProc.h"
#include "plugins/camera/CameraIcon.h"
#include "plugins/camera/CameraResources.h"
#include "plugins/camera/QuonCameraObject.h"
#include "standins/host/FakeWindow.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/Interface.h"
#include "standins/host/MouseCreation.h"
#include "standins/host/NodeTarget.h"
#include "standins/host/Notification.h"
#include "standins/host/ProductionRenderer.h"
#include "standins/host/ToneOperator.h"
#include "standins/host/Units.h"
#include "standins/host/ViewExp.h"
#include "standins/qrender/QuonRenderer.h"
#include "standins/quon/QuonCore.h"
#include "tests/plugins/camera/CameraLibraryEntry.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/TestObjects.h"

namespace {

namespace Q = QUtils;

// Each test starts from an empty scene, metre units and 30 frames a second; TearDown empties the
// scene, deletes the cameras made by make(), and puts back inch units and no production renderer
// so no later test sees these settings.
class CameraObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        enterCameraLibrary();
        ip()->ResetScene();
        SetMasterScale(UNITS_METERS, 1.0);
        SetFrameRate(30);
    }
    void TearDown() override {
        ip()->ResetScene();
        // Cameras made by make() belong to no node, so the fixture deletes them itself after the
        // scene is reset.
        for (QuonCamera* c : loose_)
            c->DeleteThis();
        SetMasterScale(UNITS_INCHES, 1.0);
        SetProductionRenderer(nullptr);
    }
    Interface* ip() { return GetCOREInterface(); }
    // Makes a camera outside the scene and records it for deletion in TearDown.
    QuonCamera* make() {
        auto* c = static_cast<QuonCamera*>(static_cast<ReferenceMaker*>(GetCameraDesc()->Create()));
        loose_.push_back(c);
        return c;
    }
    // A camera shown by a scene node (owned by the scene).
    INode* node(QuonCamera** out) {
        // The camera is not recorded in loose_: the scene node owns it and the scene reset deletes
        // it.
        auto* c = static_cast<QuonCamera*>(static_cast<ReferenceMaker*>(GetCameraDesc()->Create()));
        *out = c;
        return ip()->CreateObjectNode(c);
    }
    std::vector<QuonCamera*> loose_;
};

TEST_F(CameraObjectTest, NewCameraHasItsDefaults) {
    QuonCamera* c = make();
    IParamBlock2* pb = c->GetParamBlock(0);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->GetDesc()->int_name, "QuonPhysicalCamera Parameters");
    // The block holds 40 parameters.
    EXPECT_EQ(pb->NumParams(), 40);
    struct {
        int id;
        float value;
    } cases[] = {
        {Q::kCameraTargeted, 1},
        {Q::kCameraFilmWidth, 36},
        {Q::kCameraFocalLength, 40},
        {Q::kCameraFNumber, 8},
        {Q::kCameraTargetDistance, 200},
        {Q::kCameraISO, 100},
        {Q::kCameraShutterSpeed, 200},
        {Q::kCameraSubdivs, 6},
        {Q::kCameraWhiteBalancePreset, 0},
        {Q::kCameraSystemLightingUnits, 1},
        {Q::kCameraLegacyISO, 0},
        {Q::kCameraClipFar, 1000},
        {Q::kCameraBladesNumber, 5},
        {Q::kCameraShutterAngle, 180},
        {Q::kCameraDofDisplayThresh, 0.001f},
    };
    // Each default is read as a float, switches and counts included, so 1 and 0 compare as 1.0 and
    // 0.0.
    for (auto& k : cases)
        EXPECT_FLOAT_EQ(pb->GetFloat(ParamID(k.id)), k.value) << "parameter " << k.id;
    // The type follows the targeted switch, which is on by default.
    EXPECT_EQ(c->Type(), TARGETED_CAMERA);
    // A new camera carries legacy marker 1, so it is not treated as an old scene needing
    // migration.
    EXPECT_EQ(c->legacyMarker(), 1);
    TSTR name;
    c->GetClassName(name);
    EXPECT_EQ(name, "QuonPhysicalCamera");
    EXPECT_EQ(c->SuperClassID(), 0x20u);
    EXPECT_EQ(c->ClassID(), Class_ID(0x405e3fee, 0x4f6513be));
    EXPECT_EQ(c->SubAnimName(0), "QuonPhysicalCamera Parameters");
    // An index past the single block answers a fixed name, not an empty one.
    EXPECT_EQ(c->SubAnimName(1), "<?}");
    EXPECT_EQ(c->GetParamBlockByID(0), pb);
    // Only block ID 0 exists.
    EXPECT_EQ(c->GetParamBlockByID(1), nullptr);
    EXPECT_STREQ(GetCameraDesc()->Category(), "Quon");
}

TEST_F(CameraObjectTest, AnswersItsRenderFaceAndNothingElse) {
    QuonCamera* c = make();
    void* face = c->GetInterface(ULONG(0x2072003));
    ASSERT_NE(face, nullptr);
    // The interface returned is the camera's render face seen as the renderer library's camera
    // type.
    EXPECT_EQ(face, static_cast<Q::QuonCamera*>(&c->renderFace()));
    c->ReleaseInterface(ULONG(0x2072003), face);
    // Other interface IDs get null.
    EXPECT_EQ(c->GetInterface(ULONG(0x20122002)), nullptr);
    c->SetType(FREE_CAMERA);
    EXPECT_EQ(c->Type(), FREE_CAMERA);
    GenCamera* other = c->NewCamera(0);
    ASSERT_NE(other, nullptr);
    // NewCamera makes a targeted camera whatever this camera's own type is.
    EXPECT_EQ(other->Type(), TARGETED_CAMERA);
    other->DeleteThis();
}

TEST_F(CameraObjectTest, SavesTheLegacyMarkerAsChunk0x300) {
    QuonCamera* c = make();
    ISave s;
    ASSERT_EQ(c->Save(&s), IO_OK);
    // Save writes one chunk: a 16-bit ID 0x300, a 32-bit length of 10 that counts the 6-byte
    // header and the 4-byte marker, then the marker value 1.
    EXPECT_EQ(s.Bytes(), qktest::ByteBuilder().u16(0x300).u32(10).i32(1).str());
}

TEST_F(CameraObjectTest, LoadingWithoutTheChunkMigratesTheOldScene) {
    QuonCamera* c = make();
    IParamBlock2* pb = c->GetParamBlock(0);
    pb->SetValue(Q::kCameraWhiteBalancePreset, 0, 2);
    ILoad empty{std::string()};
    // With no 0x300 chunk to read, the marker is 0 after Load.
    ASSERT_EQ(c->Load(&empty), IO_OK);
    EXPECT_EQ(c->legacyMarker(), 0);
    empty.FinishLoad();
    // FinishLoad sees marker 0 and migrates: legacy ISO on, white-balance preset and lighting
    // units to 0, then the marker is set back to 1.
    EXPECT_EQ(pb->GetInt(Q::kCameraLegacyISO), 1);
    EXPECT_EQ(pb->GetInt(Q::kCameraWhiteBalancePreset), 0);
    EXPECT_EQ(pb->GetInt(Q::kCameraSystemLightingUnits), 0);
    EXPECT_EQ(c->legacyMarker(), 1);

    QuonCamera* d = make();
    IParamBlock2* pd = d->GetParamBlock(0);
    pd->SetValue(Q::kCameraWhiteBalancePreset, 0, 2);
    // An unknown chunk before the marker is skipped.
    ILoad withChunk(qktest::ByteBuilder().u16(0x999).u32(7).u8(5).u16(0x300).u32(10).i32(1).str());
    ASSERT_EQ(d->Load(&withChunk), IO_OK);
    withChunk.FinishLoad();
    // The marker was found, so no migration runs and the preset stays 2.
    EXPECT_EQ(pd->GetInt(Q::kCameraWhiteBalancePreset), 2);
    EXPECT_EQ(pd->GetInt(Q::kCameraLegacyISO), 0);
    EXPECT_EQ(pd->GetInt(Q::kCameraSystemLightingUnits), 1);
}

TEST_F(CameraObjectTest, CutOrCorruptChunksAreLoadErrors) {
    const std::string cases[] = {
        qktest::ByteBuilder().u16(0x300).u32(8).u16(1).str(),  // marker cut short
        qktest::ByteBuilder().u16(0x300).u32(10).u16(1).str(), // length beyond the data
        qktest::ByteBuilder().u16(0x300).str(),                // header cut
    };
    for (const std::string& bytes : cases) {
        QuonCamera* c = make();
        ILoad l(bytes);
        // Every one of these is reported as IO_ERROR, not loaded partly.
        EXPECT_EQ(c->Load(&l), IO_ERROR);
    }
}

TEST_F(CameraObjectTest, WhiteBalancePresetsAndCustomColour) {
    QuonCamera* c = make();
    IParamBlock2* pb = c->GetParamBlock(0);
    // Choosing preset 2 writes its colour into the white-balance parameter.
    pb->SetValue(Q::kCameraWhiteBalancePreset, 0, 2);
    Color wb = pb->GetColor(Q::kCameraWhiteBalance);
    EXPECT_FLOAT_EQ(wb.r, 0.75f);
    EXPECT_FLOAT_EQ(wb.g, 0.8863636f);
    EXPECT_FLOAT_EQ(wb.b, 1.0f);
    EXPECT_EQ(pb->GetInt(Q::kCameraWhiteBalancePreset), 2);
    pb->SetValue(Q::kCameraWhiteBalance, 0, Color(0.5f, 0.5f, 0.5f));
    // Setting a colour by hand switches the preset back to 0.
    EXPECT_EQ(pb->GetInt(Q::kCameraWhiteBalancePreset), 0);
    pb->SetValue(Q::kCameraWhiteBalancePreset, 0, 0);
    // Choosing preset 0 keeps the hand-set colour.
    EXPECT_FLOAT_EQ(pb->GetColor(Q::kCameraWhiteBalance).r, 0.5f);
    pb->SetValue(Q::kCameraWhiteBalancePreset, 0, 1);
    // Preset 1 sets a colour whose red is 1.
    EXPECT_FLOAT_EQ(pb->GetColor(Q::kCameraWhiteBalance).r, 1.0f);
}

TEST_F(CameraObjectTest, RolloutsAndEnablingRules) {
    QuonCamera* c = make();
    c->BeginEditParams(ip(), 0, nullptr);
    ASSERT_EQ(ip()->NumRollouts(), 4);
    EXPECT_EQ(c->rollout(0)->Title(), "Basic parameters");
    EXPECT_EQ(c->rollout(1)->Title(), "Bokeh effects");
    EXPECT_EQ(c->rollout(2)->Title(), "Sampling");
    EXPECT_EQ(c->rollout(3)->Title(), "Miscellaneous");
    IParamMap2* map = c->rollout(0);
    HWND dlg = map->GetHWnd();
    // Still camera, targeted: shutter speed only; target distance follows the target.
    EXPECT_TRUE(map->IsEnabled(Q::kCameraShutterSpeed));
    EXPECT_FALSE(map->IsEnabled(Q::kCameraShutterAngle));
    EXPECT_FALSE(map->IsEnabled(Q::kCameraTargetDistance));
    // Labels are enabled and disabled with their parameters.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, camera::kTargetDistanceLabel)));

    // A movie camera turns on shutter angle and offset, turns off shutter speed, and keeps latency
    // off.
    c->GetParamBlock(0)->SetValue(Q::kCameraType, 0, Q::kMovieCamera);
    EXPECT_FALSE(map->IsEnabled(Q::kCameraShutterSpeed));
    EXPECT_TRUE(map->IsEnabled(Q::kCameraShutterAngle));
    EXPECT_TRUE(map->IsEnabled(Q::kCameraShutterOffset));
    EXPECT_FALSE(map->IsEnabled(Q::kCameraLatency));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, camera::kShutterSpeedLabel)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, camera::kShutterAngleLabel)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, camera::kShutterOffsetLabel)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, camera::kLatencyLabel)));

    // Vignetting off disables its amount; automatic lens shift disables the manual shift.
    c->GetParamBlock(0)->SetValue(Q::kCameraVignetting, 0, 0);
    EXPECT_FALSE(map->IsEnabled(Q::kCameraVignettingAmount));
    c->GetParamBlock(0)->SetValue(Q::kCameraLensShiftAuto, 0, 1);
    EXPECT_FALSE(map->IsEnabled(Q::kCameraLensShift));

    // Switches that enable their parameters.
    EXPECT_FALSE(map->IsEnabled(Q::kCameraFocusDistance));
    EXPECT_FALSE(c->rollout(1)->IsEnabled(Q::kCameraBladesNumber));
    EXPECT_FALSE(c->rollout(3)->IsEnabled(Q::kCameraClipNear));
    c->GetParamBlock(0)->SetValue(Q::kCameraSpecifyFocus, 0, 1);
    c->GetParamBlock(0)->SetValue(Q::kCameraUseBlades, 0, 1);
    c->GetParamBlock(0)->SetValue(Q::kCameraClipOn, 0, 1);
    EXPECT_TRUE(map->IsEnabled(Q::kCameraFocusDistance));
    EXPECT_TRUE(c->rollout(1)->IsEnabled(Q::kCameraBladesNumber));
    EXPECT_TRUE(c->rollout(3)->IsEnabled(Q::kCameraClipNear));
    EXPECT_TRUE(c->rollout(3)->IsEnabled(Q::kCameraClipFar));

    c->EndEditParams(ip(), END_EDIT_REMOVEUI, nullptr);
    EXPECT_EQ(ip()->NumRollouts(), 0);
    // Once the UI is removed, the camera no longer holds its rollout.
    EXPECT_EQ(c->rollout(0), nullptr);

    // Rollouts the host closed on its own are not closed again, nor changed.
    c->BeginEditParams(ip(), 0, nullptr);
    // Resetting the scene closes the rollouts without telling the camera's edit calls.
    ip()->ResetScene();
    EXPECT_EQ(c->rollout(0), nullptr);
    // Changing the type now must not touch the closed dialog, and EndEditParams must not close it
    // a second time.
    c->GetParamBlock(0)->SetValue(Q::kCameraType, 0, Q::kVideoCamera);
    c->EndEditParams(ip(), END_EDIT_REMOVEUI, nullptr);
}

TEST_F(CameraObjectTest, CameraQueries) {
    QuonCamera* c = make();
    IParamBlock2* pb = c->GetParamBlock(0);
    pb->SetValue(Q::kCameraClipNear, 0, 5.0f);
    pb->SetValue(Q::kCameraClipFar, 0, 50.0f);
    pb->SetValue(Q::kCameraClipOn, 0, 1);
    pb->SetValue(Q::kCameraHorizonOn, 0, 1);
    Interval v = FOREVER;
    // Clip-distance index 1 answers 0 and indices 0 and 2 answer 1e6, even with clipping on; the
    // set values 5 and 50 come back through the camera state instead.
    EXPECT_EQ(c->GetClipDist(0, 1, v), 0.0f);
    EXPECT_EQ(c->GetClipDist(0, 0, v), 1e6f);
    EXPECT_EQ(c->GetClipDist(0, 2, v), 1e6f);
    EXPECT_EQ(c->GetEnvRange(0, 0, v), 0.0f);
    EXPECT_EQ(c->GetEnvRange(0, 1, v), 1e6f);

    // The field of view comes from the default 36 mm film width and 40 mm focal length.
    EXPECT_NEAR(c->GetFOV(0, v), 0.8455582f, 1e-6f);
    CameraState cs;
    ASSERT_EQ(c->EvalCameraState(0, v, &cs), REF_SUCCEED);
    EXPECT_FALSE(cs.isOrtho);
    EXPECT_NEAR(cs.fov, 0.8455582f, 1e-6f);
    // The target distance is the default 200.
    EXPECT_EQ(cs.tdist, 200.0f);
    EXPECT_TRUE(cs.horzLine);
    EXPECT_TRUE(cs.manualClip);
    EXPECT_EQ(cs.hither, 5.0f);
    EXPECT_EQ(cs.yon, 50.0f);
    EXPECT_EQ(cs.farRange, 1000.0f);

    // Setting the target distance makes no key even while animating.
    ip()->SetAnimateMode(TRUE);
    // SetTDist at time 100 with animate mode on still makes no key on the target distance.
    c->SetTDist(100, 75.0f);
    EXPECT_TRUE(ip()->IsAnimating());
    ip()->SetAnimateMode(FALSE);
    EXPECT_EQ(pb->GetKeyCount(Q::kCameraTargetDistance), 0);
    // Without a key the value is constant, so time 0 reads the 75 set at time 100.
    EXPECT_EQ(c->GetTDist(0, v), 75.0f);
}

TEST_F(CameraObjectTest, ExposureFlagsComeFromTheProductionRenderer) {
    QuonCamera* c = make();
    bool exposure = false, photometric = false;
    // Without a production renderer the flags cannot be read and the call answers false.
    EXPECT_FALSE(c->rendererExposureFlags(exposure, photometric));
    Q::QuonRenderer renderer;
    renderer.exposure.exposureModeFlag = 1;
    renderer.exposure.photometricScaleFlag = 0;
    SetProductionRenderer(&renderer);
    // The renderer's exposure and photometric flags are copied into the two outputs.
    ASSERT_TRUE(c->rendererExposureFlags(exposure, photometric));
    EXPECT_TRUE(exposure);
    EXPECT_FALSE(photometric);
    renderer.answersExposure = false;
    // A renderer that does not answer exposure makes the call false again.
    EXPECT_FALSE(c->rendererExposureFlags(exposure, photometric));
    // Metre units at scale 1 were set in SetUp.
    EXPECT_DOUBLE_EQ(c->masterScaleMetres(), 1.0);

    // GetPhysicalUnit gives 100 plus the time, so at t=160 the scale is 260.
    struct Tone : ToneOperator {
        float ScalePhysical(float e, float) const override { return e; }
        float GetPhysicalUnit(TimeValue t) const override { return 100.0f + float(t); }
    } tone;
    auto* tones = dynamic_cast<ToneOperatorInterface*>(GetCOREInterface(TONE_OPERATOR_INTERFACE));
    ASSERT_NE(tones, nullptr);
    float scale = 0.0f;
    tones->SetToneOperator(nullptr);
    // With no tone operator set the call answers false.
    EXPECT_FALSE(c->toneOperatorPhysicalScale(0, scale));
    tones->SetToneOperator(&tone);
    ASSERT_TRUE(c->toneOperatorPhysicalScale(160, scale));
    EXPECT_EQ(scale, 260.0f);
    tones->SetToneOperator(nullptr);
    EXPECT_EQ(c->frameRate(), 30);
    // At 30 frames a second, 160 ticks a frame gives 160 × 30 = 4800 ticks a second.
    EXPECT_EQ(c->ticksPerFrame(), 160);
}

TEST_F(CameraObjectTest, ViewportShowsTheVerticalShiftAsAShear) {
    QuonCamera* c = make();
    // A lens shift of 1 turns the state transform into a shear of the Y row: (0, 0.7071068,
    // -0.7071068).
    c->GetParamBlock(0)->SetValue(Q::kCameraLensShift, 0, 1.0f);
    const Matrix3 tm = c->stateTransform(0);
    EXPECT_FLOAT_EQ(tm.GetRow(0).x, 1.0f);
    EXPECT_FLOAT_EQ(tm.GetRow(1).x, 0.0f);
    EXPECT_FLOAT_EQ(tm.GetRow(1).y, 0.7071068f);
    EXPECT_FLOAT_EQ(tm.GetRow(1).z, -0.7071068f);
    EXPECT_FLOAT_EQ(tm.GetRow(2).z, 1.0f);
    EXPECT_EQ(c->Eval(0).obj, c);
    // The evaluated state carries the shear, for the instant evaluated.
    const ObjectState os = c->Eval(40);
    ASSERT_NE(os.GetTM(), nullptr);
    EXPECT_FLOAT_EQ(os.GetTM()->GetRow(1).y, 0.7071068f);
    EXPECT_FLOAT_EQ(os.GetTM()->GetRow(1).z, -0.7071068f);
    // The shear is evaluated for one instant, so the transform is valid only at time 40.
    EXPECT_EQ(os.tmValid(), Interval(40, 40));
}

TEST_F(CameraObjectTest, RenderingLiftsTheShearAndReadsTheBlock) {
    QuonCamera* c = nullptr;
    node(&c);
    IParamBlock2* pb = c->GetParamBlock(0);
    pb->SetValue(Q::kCameraLensShift, 0, 1.0f);
    pb->SetValue(Q::kCameraUseDof, 0, 1);
    pb->SetValue(Q::kCameraSubdivs, 0, 3);
    RecordingDependent watcher;
    watcher.Watch(c);
    Q::QuonCamera* face = static_cast<Q::QuonCamera*>(c->GetInterface(ULONG(0x2072003)));
    Q::QuonCore core;
    // renderBegin copies the block into the renderer's sequence data: depth of field on and 3
    // subdivisions.
    face->renderBegin(&core);
    EXPECT_EQ(core.getSequenceData().dofOn, 1);
    EXPECT_EQ(core.getSequenceData().subdivisions[0], 3);
    // While rendering, the viewport shear is dropped from both the state transform and the
    // evaluated state.
    EXPECT_TRUE(c->stateTransform(0).IsIdentity()) << "the lens applies the shift while rendering";
    ASSERT_NE(c->Eval(0).GetTM(), nullptr);
    EXPECT_TRUE(c->Eval(0).GetTM()->IsIdentity());
    face->renderEnd(&core);
    // renderEnd puts the shear back.
    EXPECT_FLOAT_EQ(c->stateTransform(0).GetRow(1).y, 0.7071068f);
    // Begin and end send one change message each.
    EXPECT_EQ(watcher.Count(REFMSG_CHANGE), 2);
    // Begin and end each tell every part, as the units change does.
    for (const RecordedMessage& m : watcher.Messages())
        EXPECT_EQ(m.part, PartID(0x800037FF));
}

TEST_F(CameraObjectTest, UnitsChangeTellsTheDependentsAndRedraws) {
    QuonCamera* c = nullptr;
    node(&c);
    RecordingDependent watcher;
    watcher.Watch(c);
    const int before = ip()->RedrawCount();
    BroadcastNotification(NOTIFY_UNITS_CHANGE);
    // A units change asks the host for one redraw.
    EXPECT_EQ(ip()->RedrawCount(), before + 1);
    // Dependents get one change message for every part.
    ASSERT_EQ(watcher.Count(REFMSG_CHANGE), 1);
    EXPECT_EQ(watcher.Messages().back().part, PartID(0x800037FF));
    // The watcher drops its reference so the scene reset can delete the camera.
    watcher.DeleteAllRefsFromMe();
    // A deleted camera is no longer called.
    ip()->ResetScene();
    BroadcastNotification(NOTIFY_UNITS_CHANGE);
}

TEST_F(CameraObjectTest, IconMeshIsABoxWithAHoodAlongMinusZ) {
    const Mesh& icon = cameraIconMesh();
    // Two boxes of 8 vertices each, body then hood, with 24 faces in all.
    ASSERT_EQ(icon.getNumVerts(), 16);
    ASSERT_EQ(icon.getNumFaces(), 24);
    EXPECT_EQ(icon.getVert(0), Point3(-6.4f, 6.4f, 5.0f));
    EXPECT_EQ(icon.getVert(15), Point3(5.12f, -5.12f, -11.4f));
    const Box3 box = icon.getBoundingBox();
    EXPECT_EQ(box.pmin, Point3(-6.4f, -6.4f, -11.4f));
    EXPECT_EQ(box.pmax, Point3(6.4f, 6.4f, 5.0f));
    for (int f = 0; f < 24; ++f)
        EXPECT_EQ(icon.face(f).flags & 7u, 3u) << "face " << f;
    EXPECT_EQ(icon.face(1).v[0], 3u);
    EXPECT_EQ(icon.face(23).getSmGroup(), 32u);

    // The edge list: the twelve edges of each box, each once, none of them a face diagonal.
    const std::vector<IconEdge>& edges = cameraIconEdges();
    // 24 edges: the 12 edges of each box.
    ASSERT_EQ(edges.size(), 24u);
    std::set<std::pair<int, int>> unique;
    for (const IconEdge& e : edges) {
        unique.insert({std::min(e.v[0], e.v[1]), std::max(e.v[0], e.v[1])});
        // Vertices 0 to 7 are the body and 8 to 15 the hood, so both ends of an edge share the
        // same index / 8.
        EXPECT_EQ(e.v[0] / 8, e.v[1] / 8) << "within one box";
        // No face diagonal: ring edges run along x or y, the body's side edges along z (the
        // hood's side edges slope).
        const Point3 d = icon.getVert(e.v[0]) - icon.getVert(e.v[1]);
        // A flat edge must run along exactly one of x and y, never both as a diagonal.
        if (d.z == 0.0f) {
            EXPECT_NE(d.x == 0.0f, d.y == 0.0f) << e.v[0] << "-" << e.v[1];
        } else if (e.v[0] < 8) {
            // A sloping edge is checked only on the body, whose side edges are upright; the hood's
            // side edges slope.
            EXPECT_TRUE(d.x == 0.0f && d.y == 0.0f) << e.v[0] << "-" << e.v[1];
        }
    }
    // 24 distinct pairs means no edge is listed twice.
    EXPECT_EQ(unique.size(), 24u);
}

TEST_F(CameraObjectTest, DisplayDrawsIconTargetLineAndDepthOfFieldWhenSelected) {
    QuonCamera* c = nullptr;
    INode* n = node(&c);
    ViewExp* vpt = ip()->GetActiveViewport();
    GraphicsWindow* gw = vpt->getGW();
    gw->clearRecords();
    EXPECT_EQ(c->Display(0, n, vpt, 0), 1);
    // An unselected camera draws its 24 icon edges and one target line.
    ASSERT_EQ(gw->records().size(), 25u) << "24 icon edges, each once, and the target line";
    const GWRecord& target = gw->records().back();
    // The target line ends at the default target distance of 200 along -Z.
    EXPECT_EQ(target.world[1], Point3(0.0f, 0.0f, -200.0f));
    EXPECT_EQ(target.rndLimits, 0x200001u);
    // The graphics window's transform is left as identity after drawing.
    EXPECT_TRUE(gw->getTransform().IsIdentity());

    ip()->SelectNode(n);
    gw->clearRecords();
    c->Display(0, n, vpt, 0);
    // Four corner lines, then near, far and focus grids of 2 * 9 * 8 segments each.
    EXPECT_EQ(gw->records().size(), 25u + 4u + 3u * 144u);
    // A selected camera draws in the selection colour.
    EXPECT_EQ(gw->records()[0].color, GetUIColor(COLOR_SELECTION));
}

TEST_F(CameraObjectTest, IconColourFollowsSelectionWireFrozenAndDependent) {
    QuonCamera* c = nullptr;
    INode* n = node(&c);
    // The wire colour RGB(255, 0, 51) is (1, 0, 0.2) as floats.
    n->SetWireColor(RGB(255, 0, 51));
    ViewExp* vpt = ip()->GetActiveViewport();
    GraphicsWindow* gw = vpt->getGW();
    const Point3 host(0.25f, 0.5f, 0.75f); // what the host drew the node in
    // Frozen and dependent nodes keep the colour the host drew them in; selection overrides
    // dependent.
    struct Case {
        const char* name;
        bool frozen, dependent, selected;
        Point3 colour;
    } cases[] = {
        {"plain", false, false, false, Point3(1.0f, 0.0f, 0.2f)},
        {"frozen", true, false, false, host},
        {"dependent", false, true, false, host},
        {"selected", false, true, true, GetUIColor(COLOR_SELECTION)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        n->Freeze(k.frozen);
        n->SetDependent(k.dependent);
        // Only the last case selects the node, so the earlier cases run unselected.
        if (k.selected)
            ip()->SelectNode(n);
        // The host's line colour is set before each draw so the frozen and dependent cases can be
        // seen keeping it.
        gw->setColor(LINE_COLOR, host);
        gw->clearRecords();
        c->Display(0, n, vpt, 0);
        ASSERT_GT(gw->records().size(), 24u);
        for (size_t i = 0; i < 24; ++i)
            EXPECT_EQ(gw->records()[i].color, k.colour) << i;
        // The target line keeps its own UI colour in every case.
        EXPECT_EQ(gw->records()[24].color, GetUIColor(36)) << "the target line";
    }
}

TEST_F(CameraObjectTest, FocusBeyondTheHyperfocalDistanceLaysTheFarGridOnTheNear) {
    QuonCamera* c = make();
    IParamBlock2* pb = c->GetParamBlock(0);
    pb->SetValue(Q::kCameraSpecifyFocus, 0, 1);
    const Q::CameraTimeSample& r = c->evalCurrent(0);
    const DofFactors near = dofFactors(r, 1.0);
    // 40 mm at f/8 with 0.025 mm: H = 0.04^2 / (0.000025 * 8) = 8 m.
    EXPECT_NEAR(near.hyperfocal, 8.0, 1e-5);
    // Focus at 10 m is beyond the 8 m hyperfocal distance, so every one of the 9 × 9 far-grid
    // points sits on its near-grid point.
    pb->SetValue(Q::kCameraFocusDistance, 0, 10.0f);
    const DofGrid g = dofGrid(c->evalCurrent(0), 1.0, 9, Matrix3());
    ASSERT_EQ(g.farPts.size(), 81u);
    for (size_t i = 0; i < 81; ++i)
        EXPECT_EQ(g.farPts[i], g.nearPts[i]);
    pb->SetValue(Q::kCameraFocusDistance, 0, 2.0f);
    const DofFactors f = dofFactors(c->evalCurrent(0), 1.0);
    // Focus at 2 m with H = 8 m: the near factor is 8 / (8 + 2) = 0.8 and the far factor 8 / (8 -
    // 2).
    EXPECT_NEAR(f.nearFactor, 0.8, 1e-6);
    EXPECT_NEAR(f.farFactor, 8.0 / 6.0, 1e-6);

    // An f-number of 0 (past the spinner's range) gives no infinite or undefined grid.
    Q::CameraTimeSample open = c->evalCurrent(0);
    // The f-number is set on a copy of the sample, so the camera's block is not changed.
    open.fNumber = 0.0f;
    const DofFactors none = dofFactors(open, 1.0);
    // Both factors become 1, so the grids sit on the focus plane.
    EXPECT_EQ(none.nearFactor, 1.0);
    EXPECT_EQ(none.farFactor, 1.0);
}

TEST_F(CameraObjectTest, BoundingBoxesHoldIconTargetPointAndDepthOfField) {
    QuonCamera* c = nullptr;
    INode* n = node(&c);
    ViewExp* vpt = ip()->GetActiveViewport();
    Box3 local;
    c->GetLocalBoundBox(0, n, vpt, local);
    // The local box reaches only the icon's hood at z -11.4.
    EXPECT_EQ(local.pmin.z, -11.4f);
    c->SetExtendedDisplay(8);
    c->GetLocalBoundBox(0, n, vpt, local);
    // With display flag 8 the local box reaches the target point at the default 200 along -Z.
    EXPECT_EQ(local.pmin.z, -200.0f);
    Box3 world;
    n->SetNodeTM(0, TransMatrix(Point3(10.0f, 0.0f, 0.0f)));
    c->SetExtendedDisplay(0);
    // With the node moved to x=10, the world box takes in the icon at 10 - 6.4 and the target
    // point at z -200.
    c->GetWorldBoundBox(0, n, vpt, world);
    EXPECT_FLOAT_EQ(world.pmin.x, 10.0f - 6.4f);
    EXPECT_FLOAT_EQ(world.pmin.z, -200.0f);
    c->SetExtendedDisplay(0x20);
    // With flag 0x20 the world box starts at the node's x and ends at z 0.
    c->GetWorldBoundBox(0, n, vpt, world);
    EXPECT_FLOAT_EQ(world.pmin.x, 10.0f);
    EXPECT_FLOAT_EQ(world.pmax.z, 0.0f);
}

TEST_F(CameraObjectTest, HitTestFindsTheIconOrTheTargetLine) {
    QuonCamera* c = nullptr;
    INode* n = node(&c);
    ViewExp* vpt = ip()->GetActiveViewport();
    const DWORD limits = vpt->getGW()->getRndLimits();
    // (6, 6) lies on the icon, (0, 0) on the target line, and (100, 40) on neither.
    IPoint2 onIcon(6, 6), onLine(0, 0), away(100, 40);
    EXPECT_TRUE(c->HitTest(0, n, HITTYPE_POINT, 1, 0, &onIcon, vpt));
    EXPECT_TRUE(c->HitTest(0, n, HITTYPE_POINT, 1, 0, &onLine, vpt));
    EXPECT_FALSE(c->HitTest(0, n, HITTYPE_POINT, 1, 0, &away, vpt));
    // Hit testing puts the render limits back as it found them.
    EXPECT_EQ(vpt->getGW()->getRndLimits(), limits);
}

TEST_F(CameraObjectTest, TargetDistanceFollowsTheTargetNode) {
    QuonCamera* c = nullptr;
    INode* n = node(&c);
    INode* target = ip()->CreateObjectNode(new TargetObject);
    target->SetNodeTM(0, TransMatrix(Point3(0.0f, 30.0f, 40.0f)));
    SetNodeTarget(n, target);
    // The target at (0, 30, 40) is sqrt(30² + 40²) = 50 from the camera at the origin.
    c->UpdateTargDistance(0, n);
    EXPECT_FLOAT_EQ(c->GetParamBlock(0)->GetFloat(Q::kCameraTargetDistance), 50.0f);
    ip()->DeleteNode(target);
    // Deleting the target node clears the camera node's target link.
    EXPECT_EQ(GetNodeTarget(n), nullptr);
}

TEST_F(CameraObjectTest, GuessVerticalShiftFromTheSelectedNode) {
    QuonCamera* c = nullptr;
    INode* n = node(&c);
    c->BeginEditParams(ip(), 0, nullptr);
    IParamBlock2* pb = c->GetParamBlock(0);
    IParamMap2* map = c->rollout(0);
    pb->SetValue(Q::kCameraLensShift, 0, 3.0f);

    // Without exactly one selected node, nothing happens.
    map->Command(0, camera::kGuessShiftButton, 0);
    EXPECT_EQ(pb->GetFloat(Q::kCameraLensShift), 3.0f);

    ip()->SelectNode(n);
    n->SetNodeTM(0, Matrix3(Point3(1, 0, 0), Point3(0, 0, 1), Point3(0, -1, 0), Point3()));
    map->Command(0, camera::kGuessShiftButton, 0);
    // The shift found matches minus the tangent of the node's Y axis tilt from vertical: 0° gives
    // 0.
    EXPECT_FLOAT_EQ(pb->GetFloat(Q::kCameraLensShift), 0.0f) << "Y axis vertical";

    const float h = std::sqrt(0.5f);
    // A Y axis of (0, h, h) is tilted 45°, giving -tan 45° = -1.
    n->SetNodeTM(0, Matrix3(Point3(1, 0, 0), Point3(0, h, h), Point3(0, -h, h), Point3()));
    map->Command(0, camera::kGuessShiftButton, 0);
    EXPECT_NEAR(pb->GetFloat(Q::kCameraLensShift), -1.0f, 1e-6f);

    // A scaled node: only the axes' directions count.
    pb->SetValue(Q::kCameraLensShift, 0, 3.0f);
    n->SetNodeTM(
        0, Matrix3(Point3(2, 0, 0), Point3(0, 2 * h, 2 * h), Point3(0, -2 * h, 2 * h), Point3()));
    map->Command(0, camera::kGuessShiftButton, 0);
    EXPECT_NEAR(pb->GetFloat(Q::kCameraLensShift), -1.0f, 1e-6f) << "scaled by 2";
    // The Y axis (0, 0.25, 0.5·c30) has direction (0, 0.5, c30), a 30° tilt, giving -tan 30° =
    // -1/√3.
    const float c30 = std::sqrt(3.0f) / 2.0f;
    n->SetNodeTM(0, Matrix3(Point3(0.5f, 0, 0), Point3(0, 0.25f, 0.5f * c30),
                            Point3(0, -0.5f * c30, 0.25f), Point3()));
    map->Command(0, camera::kGuessShiftButton, 0);
    EXPECT_NEAR(pb->GetFloat(Q::kCameraLensShift), -1.0f / std::sqrt(3.0f), 1e-6f)
        << "tilted 30 degrees, scaled by 0.5";

    pb->SetValue(Q::kCameraLensShift, 0, 3.0f);
    // A horizontal Y axis would need an infinite shift, so the value is left at 3.
    n->SetNodeTM(0, Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3()));
    map->Command(0, camera::kGuessShiftButton, 0);
    EXPECT_EQ(pb->GetFloat(Q::kCameraLensShift), 3.0f) << "horizontal Y axis: no finite shift";
    c->EndEditParams(ip(), END_EDIT_REMOVEUI, nullptr);
}

TEST_F(CameraObjectTest, OneClickPlacementStopsAtThePress) {
    QuonCamera* c = make();
    CreateMouseCallBack* cb = c->GetCreateMouseCallBack();
    ASSERT_NE(cb, nullptr);
    ViewExp* vpt = ip()->GetActiveViewport();
    Matrix3 mat;
    // Free moves and moves continue; a move puts the matrix at the cursor.
    EXPECT_EQ(cb->proc(vpt, MOUSE_FREEMOVE, 0, 0, IPoint2(1, 1), mat), CREATE_CONTINUE);
    EXPECT_EQ(cb->proc(vpt, MOUSE_MOVE, 0, 0, IPoint2(5, 7), mat), CREATE_CONTINUE);
    EXPECT_EQ(mat.GetTrans(), Point3(5.0f, 7.0f, 0.0f));
    // The press stops creation and places the camera where it was made.
    EXPECT_EQ(cb->proc(vpt, MOUSE_POINT, 0, 0, IPoint2(8, 9), mat), CREATE_STOP);
    EXPECT_EQ(mat.GetTrans(), Point3(8.0f, 9.0f, 0.0f));
    // A release and a double click after the stop continue without moving the matrix.
    EXPECT_EQ(cb->proc(vpt, MOUSE_POINT, 1, 0, IPoint2(3, 3), mat), CREATE_CONTINUE);
    EXPECT_EQ(cb->proc(vpt, MOUSE_DBLCLICK, 0, 0, IPoint2(3, 3), mat), CREATE_CONTINUE);
    // An abort answers CREATE_ABORT and leaves the matrix at the pressed point.
    EXPECT_EQ(cb->proc(vpt, MOUSE_ABORT, 0, 0, IPoint2(3, 3), mat), CREATE_ABORT);
    EXPECT_EQ(mat.GetTrans(), Point3(8.0f, 9.0f, 0.0f));
}

TEST_F(CameraObjectTest, TheHostPlacesACameraThroughItsCreationCallback) {
    ViewExp* vpt = ip()->GetActiveViewport();
    auto* c = static_cast<QuonCamera*>(static_cast<ReferenceMaker*>(GetCameraDesc()->Create()));
    // The host feeds the events through the camera's creation callback and puts the camera in a
    // node.
    INode* n = CreateByMouse(c, vpt,
                             {{MOUSE_FREEMOVE, 0, IPoint2(1, 1)},
                              {MOUSE_MOVE, 0, IPoint2(4, 5)},
                              {MOUSE_POINT, 0, IPoint2(6, 2)}});
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetObjectRef(), c);
    EXPECT_EQ(n->GetNodeTM(0).GetTrans(), Point3(6.0f, 2.0f, 0.0f));

    auto* d = static_cast<QuonCamera*>(static_cast<ReferenceMaker*>(GetCameraDesc()->Create()));
    // An aborted creation gives no node and deletes the camera together with its node.
    EXPECT_EQ(CreateByMouse(d, vpt, {{MOUSE_MOVE, 0, IPoint2(4, 5)}, {MOUSE_ABORT, 0, IPoint2()}}),
              nullptr);
    // Only the first camera's node is left under the root.
    EXPECT_EQ(ip()->GetRootNode()->NumberOfChildren(), 1)
        << "the aborted camera went with its node";
}

TEST_F(CameraObjectTest, CloneCopiesTheBlockAndTheMarker) {
    QuonCamera* c = make();
    c->GetParamBlock(0)->SetValue(Q::kCameraFNumber, 0, 2.8f);
    RemapDir remap;
    // The clone is not in the scene, so it is recorded for deletion in TearDown.
    auto* copy = static_cast<QuonCamera*>(c->Clone(remap));
    ASSERT_NE(copy, nullptr);
    loose_.push_back(copy);
    // The copy has its own block holding the original's values.
    EXPECT_NE(copy->GetParamBlock(0), c->GetParamBlock(0));
    EXPECT_FLOAT_EQ(copy->GetParamBlock(0)->GetFloat(Q::kCameraFNumber), 2.8f);
    // The legacy marker is copied too, so the clone is not migrated as an old scene.
    EXPECT_EQ(copy->legacyMarker(), 1);
}

} // namespace
