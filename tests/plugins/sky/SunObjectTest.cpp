// The sun light object: its parameter block, the settings it gathers for the daylight model,
// its light state, save and load with old-scene migration, and its light descriptor.
#include <cmath>
#include <gtest/gtest.h>

#include "plugins/sky/QuonSun.h"
#include "plugins/sky/QuonSunLightDesc.h"
#include "plugins/sky/SkyClassDescs.h"
#include "plugins/sky/SunDisplay.h"
#include "plugins/sky/SunParamBlock.h"
#include "plugins/sky/SunRollout.h"
#include "standins/host/GraphicsWindow.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/Interface.h"
#include "standins/host/MouseCreation.h"
#include "standins/host/NodeTarget.h"
#include "standins/host/ProductionRenderer.h"
#include "standins/host/ToneOperator.h"
#include "standins/host/ViewExp.h"
#include "standins/qrender/QuonRenderer.h"
#include "standins/qrender/QuonShadeContext.h"
#include "tests/plugins/sky/FakeLightingContext.h"
#include "tests/support/TestShadeContext.h"

namespace {

using namespace sky;
using QUtils::Vector;
using sky_test::FakeLightingContext;

// Used for the expected intensity multipliers in the descriptor tests, π / 1500 and π × 0.1.
constexpr float kPi = 3.14159265f;

// Suns from make() are kept in loose_ and deleted by TearDown. Suns built through sunNode, or
// created directly and put into a node, are not added to loose_; they are left to the scene, which
// is reset before and after each test.
class SunObjectTest : public ::testing::Test {
protected:
    void SetUp() override { ip()->ResetScene(); }
    void TearDown() override {
        ip()->ResetScene();
        for (QuonSun* s : loose_)
            s->DeleteThis();
        // One test points the production renderer at a local object, so the pointer is cleared
        // here as well so it cannot outlive that object.
        SetProductionRenderer(nullptr);
    }
    Interface* ip() { return GetCOREInterface(); }
    QuonSun* make() {
        auto* s = static_cast<QuonSun*>(static_cast<ReferenceMaker*>(GetQuonSunDesc()->Create()));
        loose_.push_back(s);
        return s;
    }
    // A sun node at `at` aimed at a target node at `target`.
    INode* sunNode(QuonSun** out, const Point3& at, const Point3& target) {
        auto* s = static_cast<QuonSun*>(static_cast<ReferenceMaker*>(GetQuonSunDesc()->Create()));
        *out = s;
        INode* n = ip()->CreateObjectNode(s);
        n->SetNodeTM(0, TransMatrix(at));
        auto* t = new TargetObject;
        INode* tn = ip()->CreateObjectNode(t);
        tn->SetNodeTM(0, TransMatrix(target));
        // Linking the target makes the sun node look along its -Z axis at the target, which the
        // direction and distance checks below depend on.
        SetNodeTarget(n, tn);
        return n;
    }
    std::vector<QuonSun*> loose_;
};

TEST_F(SunObjectTest, NewSunHasItsDefaults) {
    QuonSun* s = make();
    IParamBlock2* pb = s->GetParamBlock(0);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->GetDesc()->int_name, "QuonSun parameters");
    // The block has twelve parameters; the checks that follow give the default of each.
    EXPECT_EQ(pb->NumParams(), 12);
    EXPECT_EQ(pb->GetInt(kSunEnabled), 1);
    EXPECT_EQ(pb->GetInt(kSunInvisible), 0);
    EXPECT_FLOAT_EQ(pb->GetFloat(kSunTurbidity), 3.0f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kSunOzone), 0.35f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kSunWaterVapour), 2.0f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kSunIntensityMultiplier), 1.0f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kSunSizeMultiplier), 1.0f);
    EXPECT_EQ(pb->GetInt(kSunShadowSubdivs), 3);
    EXPECT_FLOAT_EQ(pb->GetFloat(kSunShadowBias), 0.2f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kSunPhotonEmitRadius), 50.0f);
    // A new sun starts with the legacy marker off and lighting units on; an old scene loads with
    // the opposite pair.
    EXPECT_EQ(pb->GetInt(kSunLegacyMarker), 0);
    EXPECT_EQ(pb->GetInt(kSunLightingUnits), 1);
    EXPECT_EQ(s->version(), 1);
    EXPECT_EQ(s->SuperClassID(), LIGHT_CLASS_ID);
    EXPECT_EQ(s->ClassID(), Class_ID(0x732c0383, 0x7d993776));
    EXPECT_EQ(s->SubAnimName(0), TSTR("QuonSun Parameters"));
}

TEST_F(SunObjectTest, GathersDirectionPositionTargetDistanceAndParameters) {
    QuonSun* s = nullptr;
    // Sun at (0, 30, 40), target at the origin: the distance is √(30² + 40²) = 50, and the sun
    // direction is (0, 30, 40) / 50 = (0, 0.6, 0.8).
    INode* n = sunNode(&s, Point3(0.0f, 30.0f, 40.0f), Point3(0.0f, 0.0f, 0.0f));
    IParamBlock2* pb = s->GetParamBlock(0);
    pb->SetValue(kSunTurbidity, 0, 5.0f);
    pb->SetValue(kSunShadowSubdivs, 0, 7);
    pb->SetValue(kSunInvisible, 0, 1);
    SunSkyParams p;
    Interval valid = FOREVER;
    s->gatherSunParams(n, 0, p, valid);
    // The node looks along its -Z axis at the target, so its Z axis points at the sun.
    EXPECT_NEAR(p.sunDirection.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p.sunDirection.y, 0.6f, 1e-5f);
    EXPECT_NEAR(p.sunDirection.z, 0.8f, 1e-5f);
    EXPECT_NEAR(p.position.y, 30.0f, 1e-4f);
    EXPECT_NEAR(p.targetDistance, 50.0f, 1e-4f);
    EXPECT_FLOAT_EQ(p.turbidity, 5.0f);
    EXPECT_EQ(p.shadowSubdivs, 7);
    EXPECT_EQ(p.invisible, 1);
    EXPECT_FLOAT_EQ(p.shadowBias, 0.2f);
    EXPECT_FLOAT_EQ(p.photonEmitRadius, 50.0f);
    // With no production renderer set, the exposure mode flag reads 0 and the photometric scale
    // flag reads 1.
    EXPECT_EQ(p.exposureModeFlag, 0);
    EXPECT_EQ(p.photometricScaleFlag, 1);
    EXPECT_EQ(p.up, QUtils::Vector3(0.0f, 0.0f, 1.0f));

    // The renderer's flags when it answers them.
    QUtils::QuonRenderer renderer;
    renderer.exposure.exposureModeFlag = 1;
    renderer.exposure.photometricScaleFlag = 0;
    // The renderer lives on this test's stack, so it is unset right after use.
    SetProductionRenderer(&renderer);
    s->gatherSunParams(n, 0, p, valid);
    EXPECT_EQ(p.exposureModeFlag, 1);
    EXPECT_EQ(p.photometricScaleFlag, 0);
    SetProductionRenderer(nullptr);

    // Without a node: the defaults.
    s->gatherSunParams(nullptr, 0, p, valid);
    EXPECT_EQ(p.sunDirection, SunSkyParams().sunDirection);
    EXPECT_EQ(p.shadowSubdivs, SunSkyParams().shadowSubdivs);
}

TEST_F(SunObjectTest, WithoutATargetTheTargetDistanceIsZero) {
    auto* s = static_cast<QuonSun*>(static_cast<ReferenceMaker*>(GetQuonSunDesc()->Create()));
    INode* n = ip()->CreateObjectNode(s);
    SunSkyParams p;
    Interval valid = FOREVER;
    s->gatherSunParams(n, 0, p, valid);
    // With no target node, the target distance is zero.
    EXPECT_EQ(p.targetDistance, 0.0f);
}

TEST_F(SunObjectTest, CloneCopiesTheBlock) {
    QuonSun* a = make();
    a->GetParamBlock(0)->SetValue(kSunOzone, 0, 0.5f);
    RemapDir remap;
    auto* copy = static_cast<QuonSun*>(a->Clone(remap));
    ASSERT_NE(copy, nullptr);
    loose_.push_back(copy);
    // The clone gets its own parameter block rather than sharing the original's, yet it carries
    // the changed ozone value.
    ASSERT_NE(copy->GetParamBlock(0), a->GetParamBlock(0));
    EXPECT_FLOAT_EQ(copy->GetParamBlock(0)->GetFloat(kSunOzone), 0.5f);
    EXPECT_EQ(copy->version(), 1);
}

TEST_F(SunObjectTest, LightStateIsADirectionalLightFollowingEnabled) {
    QuonSun* s = make();
    LightState ls;
    Interval valid = FOREVER;
    ASSERT_EQ(s->EvalLightState(0, valid, &ls), REF_SUCCEED);
    EXPECT_EQ(ls.type, DIRECT_LGT);
    EXPECT_EQ(ls.on, 1);
    EXPECT_EQ(ls.color, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(ls.intens, 1.0f);
    EXPECT_EQ(ls.hotsize, 50.0f);
    EXPECT_EQ(ls.fallsize, 50.0f);
    EXPECT_EQ(ls.attenEnd, 1e20f);
    EXPECT_EQ(ls.useAtten, 0);
    EXPECT_EQ(ls.shape, CIRCLE_LIGHT);
    EXPECT_EQ(ls.overshoot, 1);
    EXPECT_EQ(ls.shadow, 1);
    // Switching the light off turns the state off and makes its colour black. The other fields
    // checked above are the defaults of an enabled sun.
    s->SetUseLight(0);
    EXPECT_EQ(s->GetUseLight(), FALSE);
    s->EvalLightState(0, valid, &ls);
    EXPECT_EQ(ls.on, 0);
    EXPECT_EQ(ls.color, Color(0.0f, 0.0f, 0.0f));
    // The map bias set through SetMapBias is read back unchanged.
    s->SetMapBias(0, 0.5f);
    EXPECT_FLOAT_EQ(s->GetMapBias(0, valid), 0.5f);
}

TEST_F(SunObjectTest, SavedSunsKeepTheirParametersAndExclusions) {
    QuonSun* a = make();
    a->GetExclusionList().Append("Box01");
    a->GetExclusionList().SetFlags(ExclList::kInclude);
    ISave s;
    // Saves a sun with an include-mode exclusion list and loads the bytes into a fresh sun. The
    // version, parameters and list are checked only after FinishLoad.
    ASSERT_EQ(a->Save(&s), IO_OK);
    QuonSun* b = make();
    ILoad l(s.Bytes());
    ASSERT_EQ(b->Load(&l), IO_OK);
    l.FinishLoad();
    EXPECT_EQ(b->version(), 1);
    EXPECT_EQ(b->GetParamBlock(0)->GetInt(kSunLightingUnits), 1);
    EXPECT_EQ(b->GetParamBlock(0)->GetInt(kSunLegacyMarker), 0);
    ASSERT_EQ(b->GetExclusionList().Count(), 1);
    EXPECT_EQ(b->GetExclusionList()[0], "Box01");
    EXPECT_EQ(b->GetExclusionList().Flags(), ExclList::kInclude);
}

TEST_F(SunObjectTest, OldScenesGetLightingUnitsOffAndTheMarkerOn) {
    // An old scene: the exclusion names in chunk 0x100 and no version chunk.
    ExclList old;
    old.Append("Sphere01");
    ISave s;
    // Writes only the old exclusion chunk with no version chunk. Loading it still reports version
    // 1, but it turns lighting units off and the legacy marker on.
    s.BeginChunk(kSunOldExclusionChunk);
    ASSERT_EQ(old.Save(&s), IO_OK);
    s.EndChunk();
    QuonSun* b = make();
    ILoad l(s.Bytes());
    ASSERT_EQ(b->Load(&l), IO_OK);
    l.FinishLoad();
    EXPECT_EQ(b->version(), 1);
    EXPECT_EQ(b->GetParamBlock(0)->GetInt(kSunLightingUnits), 0);
    EXPECT_EQ(b->GetParamBlock(0)->GetInt(kSunLegacyMarker), 1);
    ASSERT_EQ(b->GetExclusionList().Count(), 1);
    EXPECT_EQ(b->GetExclusionList()[0], "Sphere01");
}

TEST_F(SunObjectTest, DamagedExclusionChunkEndsTheLoadAndKeepsTheList) {
    ISave s;
    s.BeginChunk(kSunExclusionChunk);
    // The second word claims a million names while no name bytes follow, so the load must fail
    // instead of reading past the chunk.
    const uint32_t words[2] = {0, 1000000}; // a million names promised, none there
    ULONG written = 0;
    s.Write(words, sizeof words, &written);
    s.EndChunk();
    QuonSun* b = make();
    b->GetExclusionList().Append("Keep");
    ILoad l(s.Bytes());
    EXPECT_NE(b->Load(&l), IO_OK);
    // The failed load leaves the list the sun already held, here the single name "Keep".
    ASSERT_EQ(b->GetExclusionList().Count(), 1);
    EXPECT_EQ(b->GetExclusionList()[0], "Keep");
}

// Places the sun at (0, 0, 100) above a target at the origin, so its direction is +Z, and builds
// its light descriptor from that node. TearDown deletes the descriptor before the base teardown
// resets the scene.
class SunDescriptorTest : public SunObjectTest {
protected:
    void SetUp() override {
        SunObjectTest::SetUp();
        node = sunNode(&sun, Point3(0.0f, 0.0f, 100.0f), Point3(0.0f, 0.0f, 0.0f));
        desc = static_cast<QuonSunObjLightDesc*>(sun->CreateLightDesc(node));
        ASSERT_NE(desc, nullptr);
    }
    void TearDown() override {
        desc->DeleteThis();
        SunObjectTest::TearDown();
    }
    QuonSun* sun = nullptr;
    INode* node = nullptr;
    QuonSunObjLightDesc* desc = nullptr;
};

TEST_F(SunDescriptorTest, AnswersTheRendererLightFaceOnly) {
    // Only this interface id is answered; the neighbouring id gives null. The lower-case
    // getInterface returns the same pointer as GetInterface.
    BaseInterface* face = desc->GetInterface(Interface_ID(0xffff, 0x12122005));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face, static_cast<QUtils::QRenderLight*>(desc));
    EXPECT_EQ(desc->GetInterface(Interface_ID(0xffff, 0x12122006)), nullptr);
    EXPECT_EQ(desc->getInterface(Interface_ID(0xffff, 0x12122005)), face);
    // The pair is prefilled with 7 so the check shows that getPair writes both entries.
    int pair[2] = {7, 7};
    desc->getPair(pair);
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 1);
    EXPECT_EQ(desc->self(), static_cast<QUtils::QRenderLight*>(desc));
    EXPECT_EQ(desc->GetExclList(), &sun->GetExclusionList());
}

TEST_F(SunDescriptorTest, UpdateConvertsPhotometricIntensityToDisplayUnits) {
    RendContext rc;
    desc->Update(0, rc, nullptr, TRUE, FALSE);
    // With no render global context, the multiplier is π / 1500.
    EXPECT_FLOAT_EQ(desc->params().intensityMultiplier, kPi / 1500.0f);
    EXPECT_NEAR(desc->params().sunDirection.z, 1.0f, 1e-6f);
    ASSERT_NE(desc->model().model(), nullptr);

    struct Tenth : ToneOperator {
        float ScalePhysical(float e, float) const override { return e * 0.1f; }
        float GetPhysicalUnit(TimeValue) const override { return 10.0f; }
    } tone;
    RenderGlobalContext rgc;
    rgc.pToneOp = &tone;
    desc->Update(0, rc, &rgc, TRUE, FALSE);
    // A tone operator that scales by 0.1 and reports a physical unit of 10 turns the multiplier
    // into π × 0.1.
    EXPECT_FLOAT_EQ(desc->params().intensityMultiplier, kPi * 0.1f);
}

TEST_F(SunDescriptorTest, DisabledSunGivesNoLightButStillEmitsPhotons) {
    // A disabled sun zeroes the colour passed to directLight (prefilled with 9s) and asks for no
    // child context. It still emits one photon, and Illuminate reports no light.
    sun->GetParamBlock(0)->SetValue(kSunEnabled, 0, 0);
    RendContext rc;
    desc->Update(0, rc, nullptr, TRUE, FALSE);
    EXPECT_EQ(desc->enabled(), 0);
    FakeLightingContext ctx;
    ctx.shade.shadingNormal = Vector(0.0f, 0.0f, 1.0f);
    sky_test::RecordingBRDF brdf;
    Vector color(9.0f, 9.0f, 9.0f);
    desc->directLight(color, ctx, &brdf);
    EXPECT_EQ(color, Vector());
    EXPECT_TRUE(ctx.childRequests.empty());

    FakeLightingContext photon;
    desc->emitPhoton(photon, 1.0f);
    EXPECT_EQ(photon.photons.size(), 1u);

    TestShadeContext sc;
    Point3 n, dir;
    Color c;
    float dotNL = 0, diff = 0;
    EXPECT_EQ(desc->Illuminate(sc, n, c, dir, dotNL, diff), FALSE);
}

// The renderer's host shade context around a lighting context.
class RendererShadeContext : public TestShadeContext {
public:
    QUtils::QuonShadeContextData data;
    Class_ID ClassID() override { return QUtils::QUON_SHADE_CONTEXT_CLASS_ID; }
    void* GetInterface(ULONG id) override {
        return id == QUtils::QUON_SHADE_CONTEXT_DATA_ID ? &data : nullptr;
    }
};

TEST_F(SunDescriptorTest, DirectLightSamplesWithTheContextsShadowSwitchAndRegistersItself) {
    RendContext rc;
    desc->Update(0, rc, nullptr, TRUE, FALSE);
    FakeLightingContext ctx;
    ctx.shade.shadingNormal = Vector(0.0f, 0.0f, 1.0f);
    // With shadows off, the child context gets no shadow rays. Nine samples are still taken at the
    // default shadow subdivs of 3.
    ctx.shadowsOn = 0;
    sky_test::RecordingBRDF brdf;
    Vector color;
    desc->directLight(color, ctx, &brdf);
    EXPECT_EQ(ctx.sampleCount, 9);
    ASSERT_TRUE(ctx.child);
    EXPECT_TRUE(ctx.child->shadowRays.empty());
    ASSERT_EQ(ctx.child->registeredLights.size(), 1u);
    // The child context registers the descriptor itself as an ObjLightDesc.
    EXPECT_EQ(ctx.child->registeredLights[0], static_cast<ObjLightDesc*>(desc));
    EXPECT_GT(color.x, 0.0f);
}

TEST_F(SunDescriptorTest, HostIlluminationUsesTheRendererContextAndAWhiteBRDF) {
    RendContext rc;
    desc->Update(0, rc, nullptr, TRUE, FALSE);
    FakeLightingContext ctx;
    ctx.shade.shadingNormal = Vector(0.0f, 0.0f, 1.0f);
    RendererShadeContext sc;
    sc.data.context = &ctx;
    // With the host context's shadow switch on, the same nine samples each cast a shadow ray,
    // against none when shadows were off.
    sc.shadow = TRUE;
    Point3 n, dir;
    Color c;
    float dotNL = 0, diff = 0;
    ASSERT_EQ(desc->Illuminate(sc, n, c, dir, dotNL, diff), TRUE);
    // The surface normal and the sun direction are both +Z, so dotNL is 1, and the diffuse factor
    // is reported as 1.
    EXPECT_NEAR(dotNL, 1.0f, 1e-6f);
    EXPECT_EQ(diff, 1.0f);
    EXPECT_NEAR(dir.z, 1.0f, 1e-6f);
    EXPECT_EQ(ctx.child->shadowRays.size(), 9u);
    // The white BRDF reflects the cosine-weighted sun colour.
    EXPECT_GT(c.r, 0.0f);

    // A surface facing away is not lit; a host context that is not the renderer's neither.
    ctx.shade.shadingNormal = Vector(0.0f, 0.0f, -1.0f);
    // A downward normal gets no light, and a plain host context without the renderer's class id
    // gets none either.
    EXPECT_EQ(desc->Illuminate(sc, n, c, dir, dotNL, diff), FALSE);
    TestShadeContext plain;
    EXPECT_EQ(desc->Illuminate(plain, n, c, dir, dotNL, diff), FALSE);
}

TEST_F(SunObjectTest, RolloutOpensWithItsTitleAndTheExcludeButtonEditsTheList) {
    QuonSun* s = make();
    // Opening the parameters adds one rollout titled "QuonSun Parameters". The exclude button then
    // opens one exclusion dialog on this sun's list, while any other control id returns FALSE and
    // opens nothing.
    s->BeginEditParams(ip(), BEGIN_EDIT_CREATE, nullptr);
    ASSERT_EQ(ip()->NumRollouts(), 1);
    EXPECT_EQ(ip()->GetRollout(0)->Title(), "QuonSun Parameters");
    ASSERT_NE(s->rollout(), nullptr);
    const int before = ExclusionListDialogCount();
    QuonSunDlgProc& proc = theQuonSunDlgProc();
    EXPECT_EQ(proc.DlgProc(0, s->rollout(), nullptr, WM_COMMAND, kSunExcludeButton, 0), TRUE);
    EXPECT_EQ(ExclusionListDialogCount(), before + 1);
    EXPECT_EQ(LastExclusionListDialogList(), &s->GetExclusionList());
    // Other controls and messages are not the procedure's.
    EXPECT_EQ(proc.DlgProc(0, s->rollout(), nullptr, WM_COMMAND, 100, 0), FALSE);
    EXPECT_EQ(ExclusionListDialogCount(), before + 1);
    // Closing the parameters removes the rollout and clears both the sun's rollout pointer and the
    // procedure's sun.
    s->EndEditParams(ip(), END_EDIT_REMOVEUI, nullptr);
    EXPECT_EQ(ip()->NumRollouts(), 0);
    EXPECT_EQ(s->rollout(), nullptr);
    EXPECT_EQ(proc.sun(), nullptr);
}

TEST_F(SunObjectTest, IconSizesFollowTheTargetDistanceAndSize) {
    QuonSun* s = nullptr;
    INode* n = sunNode(&s, Point3(0.0f, 0.0f, 100.0f), Point3(0.0f, 0.0f, 0.0f));
    const SunDisplaySizes z = sunDisplaySizes(n, 0, 2.0f);
    EXPECT_NEAR(z.targetDistance, 100.0f, 1e-4f);
    // With a target distance of 100 and a size of 2: r = 100 × 2 × 10 × 695000 / 1.4914e8 ≈ 9.32,
    // and the arrow is √(2r²) / 2 = r / √2 ≈ 6.59.
    const float r = 100.0f * 2.0f * 10.0f * 695000.0f / 1.4914e8f;
    EXPECT_NEAR(z.radius, r, 1e-4f);
    EXPECT_NEAR(z.arrow, std::sqrt(2.0f * r * r) / 2.0f, 1e-4f);
    EXPECT_NEAR(z.localTarget, 100.0f, 1e-3f);

    // The unselected box spans ±r across and runs from -100 (the target) to 0 along local Z. The
    // selected box widens to the third argument, 50.
    const Box3 plain = sunLocalBox(z, false, 50.0f);
    EXPECT_NEAR(plain.pmax.x, r, 1e-4f);
    EXPECT_NEAR(plain.pmin.z, -100.0f, 1e-3f);
    EXPECT_NEAR(plain.pmax.z, 0.0f, 1e-6f);
    const Box3 selected = sunLocalBox(z, true, 50.0f);
    EXPECT_FLOAT_EQ(selected.pmax.x, 50.0f);
    EXPECT_FLOAT_EQ(selected.pmin.y, -50.0f);

    // Without a target everything collapses to the origin.
    auto* lone = static_cast<QuonSun*>(static_cast<ReferenceMaker*>(GetQuonSunDesc()->Create()));
    INode* ln = ip()->CreateObjectNode(lone);
    const SunDisplaySizes none = sunDisplaySizes(ln, 0, 1.0f);
    EXPECT_EQ(none.targetDistance, 0.0f);
    EXPECT_EQ(none.radius, 0.0f);
}

TEST_F(SunObjectTest, DisplayDrawsThePhotonCylinderOnlyForASelectedSunWithATarget) {
    QuonSun* s = nullptr;
    INode* n = sunNode(&s, Point3(0.0f, 0.0f, 100.0f), Point3(0.0f, 0.0f, 0.0f));
    ViewExp* vpt = ip()->GetActiveViewport();
    GraphicsWindow* gw = vpt->getGW();
    // Counts only the polyline records among everything the window recorded.
    auto lines = [&] {
        int count = 0;
        for (const GWRecord& r : gw->records())
            count += r.kind == GWPrimitive::Polyline;
        return count;
    };
    gw->clearRecords();
    s->Display(0, n, vpt, 0);
    // Disc, two diameters, axis, two arrowheads and the target line.
    EXPECT_EQ(lines(), 7);
    EXPECT_EQ(gw->records().front().color, GetUIColor(COLOR_LIGHT_OBJ));

    ip()->SelectNode(n);
    gw->clearRecords();
    s->Display(0, n, vpt, 0);
    // Plus two circles and four joining lines.
    EXPECT_EQ(lines(), 13);
    EXPECT_EQ(gw->records().front().color, GetUIColor(COLOR_SELECTION));
    EXPECT_EQ(gw->records().back().color, Point3(0.5f, 0.8f, 0.5f));

    ip()->ClearNodeSelection();
    s->GetParamBlock(0)->SetValue(kSunEnabled, 0, 0);
    gw->clearRecords();
    s->Display(0, n, vpt, 0);
    // A disabled sun draws its icon at a quarter of the light colour.
    EXPECT_EQ(gw->records().front().color, GetUIColor(COLOR_LIGHT_OBJ) * 0.25f);
}

TEST_F(SunObjectTest, TargetLineColourKeepsTheFrozenAndDependentColour) {
    QuonSun* s = nullptr;
    INode* n = sunNode(&s, Point3(0.0f, 0.0f, 100.0f), Point3(0.0f, 0.0f, 0.0f));
    ViewExp* vpt = ip()->GetActiveViewport();
    GraphicsWindow* gw = vpt->getGW();
    const Point3 light = GetUIColor(COLOR_LIGHT_OBJ);
    // Four cases cover the target line's colour. A red wire colour is used for the target line. A
    // yellow wire colour gives the target-line UI colour. Frozen draws both icon and line in the
    // freeze colour. Dependent draws both in the light colour.
    struct Case {
        const char* name;
        bool frozen, dependent;
        DWORD wire;
        Point3 icon, target;
    } cases[] = {
        {"wire colour of its own", false, false, RGB(255, 0, 0), light, Point3(1.0f, 0.0f, 0.0f)},
        {"wire colour of the lights", false, false, RGB(255, 255, 0), light,
         GetUIColor(COLOR_TARGET_LINE)},
        {"frozen", true, false, RGB(255, 0, 0), GetUIColor(COLOR_FREEZE), GetUIColor(COLOR_FREEZE)},
        {"dependent", false, true, RGB(255, 0, 0), light, light},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Every case sets the frozen flag, the dependent flag and the wire colour, so no state
        // carries over on the shared node from the case before.
        n->Freeze(k.frozen);
        n->SetDependent(k.dependent);
        n->SetWireColor(k.wire);
        gw->clearRecords();
        s->Display(0, n, vpt, 0);
        ASSERT_EQ(gw->records().size(), 8u) << "icon, marker and target line";
        EXPECT_EQ(gw->records().front().color, k.icon);
        EXPECT_EQ(gw->records().back().color, k.target);
    }
}

TEST_F(SunObjectTest, CreationCallbackEndsAtTheFirstClick) {
    QuonSun* s = make();
    CreateMouseCallBack* cb = s->GetCreateMouseCallBack();
    ASSERT_NE(cb, nullptr);
    ViewExp* vpt = ip()->GetActiveViewport();
    Matrix3 mat;
    // Free moves, moves and a point event with index 1 keep creation going. The point with index 0
    // stops it and puts the click at (8, 9, 0) into the matrix.
    EXPECT_EQ(cb->proc(vpt, MOUSE_FREEMOVE, 0, 0, IPoint2(1, 1), mat), CREATE_CONTINUE);
    EXPECT_EQ(cb->proc(vpt, MOUSE_MOVE, 0, 0, IPoint2(5, 7), mat), CREATE_CONTINUE);
    EXPECT_EQ(cb->proc(vpt, MOUSE_POINT, 1, 0, IPoint2(5, 7), mat), CREATE_CONTINUE);
    EXPECT_EQ(cb->proc(vpt, MOUSE_POINT, 0, 0, IPoint2(8, 9), mat), CREATE_STOP);
    EXPECT_EQ(mat.GetTrans(), Point3(8.0f, 9.0f, 0.0f));
    EXPECT_EQ(cb->proc(vpt, MOUSE_ABORT, 0, 0, IPoint2(3, 3), mat), CREATE_ABORT);

    // A sun that is gone leaves the callback without one: it aborts.
    QuonSun* gone = make();
    // The callback is fetched before its sun is deleted, and the sun is taken out of loose_ so
    // TearDown does not delete it a second time.
    CreateMouseCallBack* again = gone->GetCreateMouseCallBack();
    loose_.pop_back();
    gone->DeleteThis();
    EXPECT_EQ(again->proc(vpt, MOUSE_POINT, 0, 0, IPoint2(8, 9), mat), CREATE_ABORT);

    // The host creates a sun node through it.
    auto* placed = static_cast<QuonSun*>(static_cast<ReferenceMaker*>(GetQuonSunDesc()->Create()));
    // The mouse drive sends a move and then a point at (6, 2), and the new node sits at that
    // point.
    INode* node = CreateByMouse(placed, vpt,
                                {{MOUSE_MOVE, 0, IPoint2(4, 5)}, {MOUSE_POINT, 0, IPoint2(6, 2)}});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetObjectRef(), placed);
    EXPECT_EQ(node->GetNodeTM(0).GetTrans(), Point3(6.0f, 2.0f, 0.0f));
}

TEST(SunClassDesc, ServesTheDaylightInterfaceAsASun) {
    auto* nl = dynamic_cast<INaturalLightClass*>(
        GetQuonSunDesc()->GetInterface(NATURAL_LIGHT_CLASS_INTERFACE_ID));
    ASSERT_NE(nl, nullptr);
    EXPECT_STREQ(nl->GetName(), "NaturalLightClass");
    // r is prefilled with 7 so each Invoke is seen writing it. A known selector returns 0,
    // selector 5 returns -1, and the sky class does not serve the interface at all.
    BOOL r = 7;
    EXPECT_EQ(nl->Invoke(INaturalLightClass::kIsSun, r), 0);
    EXPECT_EQ(r, TRUE);
    EXPECT_EQ(nl->Invoke(INaturalLightClass::kIsSky, r), 0);
    EXPECT_EQ(r, FALSE);
    EXPECT_EQ(nl->Invoke(5, r), -1);
    EXPECT_EQ(GetQuonSkyDesc()->GetInterface(NATURAL_LIGHT_CLASS_INTERFACE_ID), nullptr);
}

} // namespace
