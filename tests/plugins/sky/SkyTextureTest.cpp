// The sky texture: its parameter block, where it takes its sun from, its evaluation, the
// photometric scale, validity, and save and load with old-scene migration.
#include <cmath>
#include <gtest/gtest.h>

#include "plugins/sky/QuonSky.h"
#include "plugins/sky/QuonSun.h"
#include "plugins/sky/SkyClassDescs.h"
#include "plugins/sky/SkyParamBlock.h"
#include "plugins/sky/SkyParamDlg.h"
#include "plugins/sky/SunParamBlock.h"
#include "standins/host/Environment.h"
#include "standins/host/FakeWindow.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/Interface.h"
#include "standins/host/MessageBox.h"
#include "standins/host/ProductionRenderer.h"
#include "standins/host/ToneOperator.h"
#include "standins/qrender/QuonRenderer.h"
#include "standins/qrender/QuonShadeContext.h"
#include "tests/support/TestShadeContext.h"

namespace {

using namespace sky;

constexpr float kPi = 3.14159265f;

// Resets the scene around each test and deletes every sky in skies_, both those made by make() and
// those pushed in by hand. It also clears the tone operator and production renderer that some
// tests install, so that global state does not carry into the next test.
class SkyTextureTest : public ::testing::Test {
protected:
    void SetUp() override { ip()->ResetScene(); }
    void TearDown() override {
        ip()->ResetScene();
        for (QuonSky* s : skies_)
            s->DeleteThis();
        toneInterface()->SetToneOperator(nullptr);
        SetProductionRenderer(nullptr);
    }
    static Interface* ip() { return GetCOREInterface(); }
    static ToneOperatorInterface* toneInterface() {
        return dynamic_cast<ToneOperatorInterface*>(GetCOREInterface(TONE_OPERATOR_INTERFACE));
    }
    QuonSky* make() {
        auto* s = static_cast<QuonSky*>(static_cast<ReferenceMaker*>(GetQuonSkyDesc()->Create()));
        skies_.push_back(s);
        return s;
    }
    // A sun node whose Z axis points along `dir`.
    INode* sun(const Point3& dir, int enabled) {
        auto* s = static_cast<QuonSun*>(static_cast<ReferenceMaker*>(GetQuonSunDesc()->Create()));
        s->GetParamBlock(0)->SetValue(kSunEnabled, 0, enabled);
        INode* n = ip()->CreateObjectNode(s);
        Point3 z = dir.Normalize();
        // Builds an orthonormal frame around the given z by crossing it with a helper axis. World
        // Z would be nearly parallel to a near-vertical z, so world X is used once |z.z| reaches
        // 0.9; a straight-up dir therefore uses X.
        Point3 x = (std::fabs(z.z) < 0.9f ? Point3(0, 0, 1) : Point3(1, 0, 0)) ^ z;
        x = x.Normalize();
        Point3 y = z ^ x;
        n->SetNodeTM(0, Matrix3(x, y, z, Point3(0, 0, 0)));
        return n;
    }
    // Runs Update at time 0 with an unbounded interval and returns the sun direction that Update
    // derived.
    static QUtils::Vector3 update(QuonSky* s) {
        Interval valid = FOREVER;
        s->Update(0, valid);
        return s->params().sunDirection;
    }
    std::vector<QuonSky*> skies_;
};

void expectDir(const QUtils::Vector3& a, const QUtils::Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(SkyTextureTest, NewSkyHasItsDefaults) {
    QuonSky* s = make();
    IParamBlock2* pb = s->GetParamBlock(0);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->GetDesc()->int_name, "QuonSky parameters");
    EXPECT_EQ(pb->NumParams(), 10);
    EXPECT_EQ(pb->GetInt(kSkyManualSunNode), 0);
    EXPECT_EQ(pb->GetInt(kSkyLegacyModel), 0);
    EXPECT_EQ(pb->GetInt(kSkyUnnamedSwitch), 1);
    EXPECT_FLOAT_EQ(pb->GetFloat(kSkySunTurbidity), 3.0f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kSkySunOzone), 0.35f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kSkySunWater), 2.0f);
    EXPECT_EQ(s->version(), 2);
    EXPECT_EQ(s->SuperClassID(), TEXMAP_CLASS_ID);
    EXPECT_EQ(s->ClassID(), Class_ID(0x48480b4e, 0x62ff5a90));
    // Both ids must answer with the sky's own Texmap base pointer.
    EXPECT_EQ(s->GetInterface(ULONG(0x02F96F73)), static_cast<void*>(static_cast<Texmap*>(s)));
    EXPECT_EQ(s->GetInterface(ULONG(0x66B073EA)), static_cast<void*>(static_cast<Texmap*>(s)));
    auto* sub = static_cast<ISubMap*>(s->GetInterface(ULONG(0x1150)));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->NumSubTexmaps(), 0);
    EXPECT_EQ(sub->GetRefTarget(), static_cast<ReferenceTarget*>(s));
    EXPECT_EQ(s->GetInterface(ULONG(0x1151)), nullptr);
    EXPECT_EQ(s->SubAnimName(0), TSTR("Params"));
    EXPECT_EQ(s->GetTextureTiling(), 3);
}

// In manual mode with no node assigned, the enabled scene sun is ignored and the sun points
// straight up. Turbidity is still taken from the block.
TEST_F(SkyTextureTest, ManualWithoutANodePutsTheSunAtTheZenith) {
    QuonSky* s = make();
    s->GetParamBlock(0)->SetValue(kSkyManualSunNode, 0, 1);
    s->GetParamBlock(0)->SetValue(kSkySunTurbidity, 0, 6.0f);
    sun(Point3(1, 0, 1), 1); // ignored while manual
    expectDir(update(s), {0.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(s->params().turbidity, 6.0f);
    EXPECT_EQ(s->sunNode(), nullptr);
}

TEST_F(SkyTextureTest, ManualNodeGivesItsZAxis) {
    QuonSky* s = make();
    INode* n = sun(Point3(0, 1, 1), 1);
    s->GetParamBlock(0)->SetValue(kSkyManualSunNode, 0, 1);
    s->GetParamBlock(0)->SetValue(kSkySunNode, 0, n);
    // The node's Z is (0,1,1) normalised, so y and z are each 1/sqrt(2), about 0.70710677.
    expectDir(update(s), {0.0f, 0.70710677f, 0.70710677f});
    EXPECT_EQ(s->sunNode(), n);
}

TEST_F(SkyTextureTest, NoSunInTheSceneKeepsTheDefaults) {
    QuonSky* s = make();
    // With no sun anywhere, the direction stays at the default (1,1,1) normalised, 1/sqrt(3),
    // about 0.57735026, on each axis.
    expectDir(update(s), {0.57735026f, 0.57735026f, 0.57735026f});
    EXPECT_EQ(s->sunNode(), nullptr);
    EXPECT_EQ(findSceneSun(), nullptr);
}

TEST_F(SkyTextureTest, SceneSunSearchPrefersEnabledSunsThenTheFirstMet) {
    // Children are walked from the last to the first: b is met before a.
    INode* a = sun(Point3(1, 0, 1), 1);
    INode* b = sun(Point3(0, 1, 1), 0);
    // a is enabled and b is not, so a wins even though b is met first.
    EXPECT_EQ(findSceneSun(), a);
    QuonSky* s = make();
    // (1,0,1) normalised shows the sky took a's Z axis as its sun direction.
    expectDir(update(s), {0.70710677f, 0.0f, 0.70710677f});
    EXPECT_EQ(s->sunNode(), a);

    a->GetObjectRef()->GetParamBlockByID(kSunBlockId)->SetValue(kSunEnabled, 0, 0);
    // With a disabled too, no sun is enabled, and the first one met, b, is returned.
    EXPECT_EQ(findSceneSun(), b);

    // A sun deeper down, under b, is met before a.
    INode* c = sun(Point3(0, 0, 1), 1);
    b->AttachChild(c);
    // After the attach, c is the only enabled sun.
    EXPECT_EQ(findSceneSun(), c);
}

// Elevations under 0.001 rad, including slightly positive ones such as z 0.0005, must give the
// same colour as 0.001 rad above the horizon in the same azimuth. They must also differ from the
// 45-degree view.
TEST_F(SkyTextureTest, DirectionsBelowTheHorizonLookJustAboveItInTheirAzimuth) {
    QuonSky* s = make();
    update(s);
    TestShadeContext edge;
    edge.view = Point3(std::cos(0.001f), 0.0f, std::sin(0.001f));
    const AColor ce = s->EvalColor(edge);
    // Nearly straight down keeps its azimuth too: the horizon, not 45 degrees up.
    TestShadeContext high;
    high.view = Point3(1.0f, 0.0f, 1.0f).Normalize();
    const AColor ch = s->EvalColor(high);
    for (const Point3 view : {Point3(0.6f, 0.0f, -0.8f), Point3(0.001f, 0.0f, -1.0f),
                              Point3(1.0f, 0.0f, 0.0f), Point3(1.0f, 0.0f, 0.0005f)}) {
        SCOPED_TRACE(view.z);
        TestShadeContext below;
        below.view = view;
        const AColor cb = s->EvalColor(below);
        EXPECT_FLOAT_EQ(cb.r, ce.r);
        EXPECT_FLOAT_EQ(cb.g, ce.g);
        EXPECT_FLOAT_EQ(cb.b, ce.b);
        EXPECT_NE(cb.r, ch.r);
    }
    // Straight down has no azimuth: it looks at the horizon along +X.
    TestShadeContext down;
    down.view = Point3(0.0f, 0.0f, -1.0f);
    EXPECT_FLOAT_EQ(s->EvalColor(down).g, ce.g);
    TestShadeContext below;
    below.view = Point3(0.6f, 0.0f, -0.8f);
    const AColor cb = s->EvalColor(below);
    // Alpha is 1 even below the horizon, and EvalMono is the plain mean of r, g and b.
    EXPECT_EQ(cb.a, 1.0f);
    EXPECT_GT(cb.g, 0.0f);
    EXPECT_FLOAT_EQ(s->EvalMono(below), (cb.r + cb.g + cb.b) / 3.0f);
    EXPECT_EQ(s->EvalNormalPerturb(below), Point3(0.0f, 0.0f, 0.0f));
}

// The context reports the renderer's class id and hands out QuonShadeContextData with discWeight
// 1. Looking straight at the sun, it must give more red than a plain context.
TEST_F(SkyTextureTest, RendererContextsDrawTheSunDisc) {
    struct RendererContext : TestShadeContext {
        QUtils::QuonShadeContextData data;
        Class_ID ClassID() override { return QUtils::QUON_SHADE_CONTEXT_CLASS_ID; }
        void* GetInterface(ULONG id) override {
            return id == QUtils::QUON_SHADE_CONTEXT_DATA_ID ? &data : nullptr;
        }
    };
    QuonSky* s = make();
    update(s);
    const QUtils::Vector3 d = s->params().sunDirection;
    TestShadeContext plain;
    plain.view = Point3(d.x, d.y, d.z);
    RendererContext sharp;
    sharp.view = plain.view;
    sharp.data.discWeight = 1.0f;
    EXPECT_GT(s->EvalColor(sharp).r, s->EvalColor(plain).r);
}

TEST_F(SkyTextureTest, PhotometricIntensityUsesThePhysicalScale) {
    QuonSky* s = make();
    update(s);
    // With no tone operator, the multiplier is pi over a physical unit of 1500. A unit of 100
    // gives pi/100, and a unit of 0 falls back to 1500.
    EXPECT_FLOAT_EQ(s->params().intensityMultiplier, kPi / 1500.0f);

    struct Unit : ToneOperator {
        float unit = 100.0f;
        float ScalePhysical(float e, float) const override { return e; }
        float GetPhysicalUnit(TimeValue) const override { return unit; }
    } tone;
    toneInterface()->SetToneOperator(&tone);
    update(s);
    EXPECT_FLOAT_EQ(s->params().intensityMultiplier, kPi / 100.0f);
    // A tone operator without a usable scale falls back to the default.
    tone.unit = 0.0f;
    update(s);
    EXPECT_FLOAT_EQ(s->params().intensityMultiplier, kPi / 1500.0f);
}

TEST_F(SkyTextureTest, WithoutASunTheRenderersUnitsStillCount) {
    QuonSky* s = make();
    QUtils::QuonRenderer renderer;
    // With exposure mode 1 and photometric scaling off, the multiplier is 1. Both flags are copied
    // into params either way.
    renderer.exposure.exposureModeFlag = 1;
    renderer.exposure.photometricScaleFlag = 0;
    SetProductionRenderer(&renderer);
    update(s);
    EXPECT_EQ(s->params().exposureModeFlag, 1);
    EXPECT_EQ(s->params().photometricScaleFlag, 0);
    EXPECT_FLOAT_EQ(s->params().intensityMultiplier, 1.0f) << "no photometric scaling";
    renderer.exposure.exposureModeFlag = 0;
    renderer.exposure.photometricScaleFlag = 1;
    update(s);
    EXPECT_FLOAT_EQ(s->params().intensityMultiplier, kPi / 1500.0f);
}

TEST_F(SkyTextureTest, ManualSunNodeEnablesTheSkysOwnSunControls) {
    QuonSky* s = make();
    IMtlParams imp;
    ParamDlg* dlg = s->CreateParamDlg(nullptr, &imp);
    ASSERT_NE(dlg, nullptr);
    IParamMap2* map = static_cast<SkelTexParamDlg*>(dlg)->map();
    HWND hwnd = map->GetHWnd();
    // Sun node, turbidity, ozone, intensity, size (edits and spinners) and invisible.
    const int controlled[] = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110};
    // Checks both the dialog controls and the param map's own enabled state. Control 100, the
    // manual switch itself, must stay enabled throughout.
    auto expectControls = [&](bool on) {
        for (int id : controlled) {
            ASSERT_NE(GetDlgItem(hwnd, id), nullptr) << id;
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(hwnd, id)) != 0, on) << id;
        }
        // (sun_water has no control to enable.)
        for (ParamID p : {kSkySunNode, kSkySunTurbidity, kSkySunOzone, kSkySunIntensityMultiplier,
                          kSkySunSizeMultiplier, kSkySunInvisible})
            EXPECT_EQ(map->IsEnabled(p) != 0, on) << p;
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, 100)));
    };
    expectControls(false);
    // Command simulates the click on control 100. It must both set the parameter and enable the
    // controls.
    map->Command(0, 100); // the user ticks "specify sun node"
    EXPECT_EQ(s->GetParamBlock(0)->GetInt(kSkyManualSunNode), 1);
    expectControls(true);
    // A change made directly in the block must also switch the controls off, so the rollout
    // follows the parameter and not only the click.
    s->GetParamBlock(0)->SetValue(kSkyManualSunNode, 0, 0); // set from a script
    expectControls(false);

    // Handed a sky whose switch is on, the rollout follows it.
    QuonSky* manual = make();
    manual->GetParamBlock(0)->SetValue(kSkyManualSunNode, 0, 1);
    dlg->SetThing(manual);
    expectControls(true);
    dlg->DeleteThis();
}

// Before any Update, validity covers only the asked instant. Update then narrows the caller's
// interval to [20,20], and after a change notification Reset brings turbidity back to its default
// of 3.
TEST_F(SkyTextureTest, ValidityIsTheUpdateInstantUntilAChange) {
    QuonSky* s = make();
    EXPECT_EQ(s->Validity(10), Interval(10, 10));
    Interval valid = FOREVER;
    s->Update(20, valid);
    EXPECT_EQ(valid, Interval(20, 20));
    s->GetParamBlock(0)->SetValue(kSkySunTurbidity, 0, 4.0f);
    Interval any;
    PartID part = PART_ALL;
    s->NotifyRefChanged(any, s->GetParamBlock(0), part, REFMSG_CHANGE);
    s->Reset();
    EXPECT_FLOAT_EQ(s->GetParamBlock(0)->GetFloat(kSkySunTurbidity), 3.0f);
}

TEST_F(SkyTextureTest, SavedSkiesKeepNameAndVersion) {
    QuonSky* a = make();
    a->SetName("DefaultQuonSky");
    a->SetGBufID(3);
    a->GetParamBlock(0)->SetValue(kSkyManualSunNode, 0, 1);
    ISave save;
    ASSERT_EQ(a->Save(&save), IO_OK);
    QuonSky* b = make();
    b->GetParamBlock(0)->SetValue(kSkyManualSunNode, 0, 1);
    ILoad l(save.Bytes());
    ASSERT_EQ(b->Load(&l), IO_OK);
    l.FinishLoad();
    EXPECT_EQ(b->version(), 2);
    EXPECT_EQ(b->GetName(), TSTR("DefaultQuonSky"));
    EXPECT_EQ(b->GetGBufID(), 3);
    EXPECT_EQ(b->GetParamBlock(0)->GetInt(kSkyManualSunNode), 1);
    EXPECT_EQ(b->GetParamBlock(0)->GetInt(kSkyLegacyModel), 0);
}

TEST_F(SkyTextureTest, OldScenesAreBroughtForward) {
    struct Case {
        int versionInFile; // -1: no version chunk
        int manualExpected;
        int legacyExpected;
    };
    // A file with no version chunk gets both the manual and legacy switches on. Version 1 turns on
    // legacy only, and version 2 changes neither. Every load ends at version 2.
    const Case cases[] = {{-1, 1, 1}, {1, 0, 1}, {2, 0, 0}};
    for (const Case& k : cases) {
        ISave save;
        if (k.versionInFile >= 0) {
            save.BeginChunk(kSkyVersionChunk);
            const int32_t v = k.versionInFile;
            ULONG written = 0;
            // The version is written as a 32-bit int inside its chunk, the size
            // TruncatedChunksEndTheLoadWithAnError falls short of.
            save.Write(&v, sizeof v, &written);
            save.EndChunk();
        }
        QuonSky* b = make();
        ILoad l(save.Bytes());
        ASSERT_EQ(b->Load(&l), IO_OK);
        l.FinishLoad();
        EXPECT_EQ(b->version(), 2);
        EXPECT_EQ(b->GetParamBlock(0)->GetInt(kSkyManualSunNode), k.manualExpected)
            << k.versionInFile;
        EXPECT_EQ(b->GetParamBlock(0)->GetInt(kSkyLegacyModel), k.legacyExpected);
    }
}

// With the slot empty, the sky is added without a prompt. Once a map is there, a yes/no box owned
// by the main window decides. IDNO gives null and leaves both the slot and the use flag as they
// were.
TEST_F(SkyTextureTest, AddingToTheEnvironmentAsksBeforeReplacingAMap) {
    MessageBoxScript::Clear();
    SetEnvironmentMap(nullptr);
    SetUseEnvironmentMap(FALSE);
    QuonSky* first = addSkyToEnvironment();
    ASSERT_NE(first, nullptr);
    // Skies returned by addSkyToEnvironment go into skies_ so TearDown deletes them.
    skies_.push_back(first);
    EXPECT_EQ(GetEnvironmentMap(), first);
    EXPECT_EQ(GetUseEnvironmentMap(), TRUE);
    EXPECT_EQ(first->GetName(), TSTR("DefaultQuonSky"));
    EXPECT_TRUE(MessageBoxScript::Shown().empty());

    // Declining leaves the slot as it was.
    SetUseEnvironmentMap(FALSE);
    MessageBoxScript::Answer(IDNO);
    EXPECT_EQ(addSkyToEnvironment(), nullptr);
    EXPECT_EQ(GetEnvironmentMap(), first);
    EXPECT_EQ(GetUseEnvironmentMap(), FALSE);
    ASSERT_EQ(MessageBoxScript::Shown().size(), 1u);
    const ShownMessageBox& box = MessageBoxScript::Shown()[0];
    EXPECT_EQ(box.text,
              "There already is a map in the Environment slot. Would you like to replace it?");
    EXPECT_EQ(box.caption, "Quon Sky");
    EXPECT_EQ(box.type, UINT(MB_YESNO));
    EXPECT_EQ(box.owner, ip()->GetMainWindow());

    MessageBoxScript::Answer(IDYES);
    QuonSky* second = addSkyToEnvironment();
    ASSERT_NE(second, nullptr);
    skies_.push_back(second);
    EXPECT_EQ(GetEnvironmentMap(), second);
    // Empties the slot and the scripted answers so later tests start from a clear environment.
    SetEnvironmentMap(nullptr);
    SetUseEnvironmentMap(FALSE);
    MessageBoxScript::Clear();
}

TEST_F(SkyTextureTest, CloneCopiesTheBlockAndTheVersion) {
    QuonSky* a = make();
    a->GetParamBlock(0)->SetValue(kSkySunTurbidity, 0, 7.0f);
    RemapDir remap;
    auto* copy = static_cast<QuonSky*>(a->Clone(remap));
    ASSERT_NE(copy, nullptr);
    skies_.push_back(copy);
    // The copy must own a separate block rather than share a's.
    ASSERT_NE(copy->GetParamBlock(0), a->GetParamBlock(0));
    EXPECT_FLOAT_EQ(copy->GetParamBlock(0)->GetFloat(kSkySunTurbidity), 7.0f);
    EXPECT_EQ(copy->version(), 2);
}

TEST_F(SkyTextureTest, EditorDialogFollowsTheSkyItIsHanded) {
    QuonSky* a = make();
    QuonSky* b = make();
    IMtlParams imp;
    ParamDlg* dlg = a->CreateParamDlg(nullptr, &imp);
    ASSERT_NE(dlg, nullptr);
    auto* skel = static_cast<SkelTexParamDlg*>(dlg);
    ASSERT_NE(skel->map(), nullptr);
    EXPECT_EQ(skel->map()->Title(), "QuonSky Parameters");
    EXPECT_EQ(skel->map()->GetParamBlock(), a->GetParamBlock(0));
    EXPECT_EQ(dlg->GetThing(), a);
    EXPECT_EQ(dlg->ClassID(), a->ClassID());
    // SetThing must repoint the map at b's block, not only change what GetThing returns.
    dlg->SetThing(b);
    EXPECT_EQ(dlg->GetThing(), b);
    EXPECT_EQ(skel->map()->GetParamBlock(), b->GetParamBlock(0));
    EXPECT_EQ(QuonSkyDlgProc().DlgProc(0, skel->map(), nullptr, WM_COMMAND, 100, 0), FALSE);
    dlg->DeleteThis();
}

TEST_F(SkyTextureTest, TruncatedChunksEndTheLoadWithAnError) {
    ISave save;
    save.BeginChunk(kSkyVersionChunk);
    // Only 2 bytes stand where the version needs a 32-bit int, so the load must report an error
    // rather than read past the chunk.
    const uint16_t half = 2;
    ULONG written = 0;
    save.Write(&half, sizeof half, &written);
    save.EndChunk();
    QuonSky* b = make();
    ILoad l(save.Bytes());
    EXPECT_NE(b->Load(&l), IO_OK);
}

} // namespace
