// The SSS material as the host sees it: its parameter block row by row, the sub-maps, the
// render cache Update fills, save and load, cloning, the editor dialog, the render-channel
// list and the light-map parameter record.
#include <gtest/gtest.h>

#include <vector>

#include "plugins/fastsss/SSSClassDesc.h"
#include "plugins/fastsss/SSSLightMap.h"
#include "plugins/fastsss/SSSParamBlock.h"
#include "plugins/fastsss/SSSParamDlg.h"
#include "plugins/fastsss/SkeletonTexmap.h"
#include "standins/host/FakeWindow.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/Interface.h"
#include "standins/qrender/ParamBlockServices.h"
#include "tests/support/TestTexmaps.h"

namespace {

using namespace fastsss;

// Fixture that owns every material a test creates: anything pushed into made_ is deleted in
// TearDown, so a test that clones a material pushes the clone there instead of deleting it itself.
class SSSMaterialTest : public ::testing::Test {
protected:
    // Each entry is released once with DeleteThis. A material both pushed here and deleted inside
    // a test would be freed twice.
    void TearDown() override {
        for (SkeletonTexmap* m : made_)
            m->DeleteThis();
    }
    // Creates the material through the class descriptor, casting through ReferenceMaker before
    // narrowing to SkeletonTexmap. A null result is returned but not recorded, so callers assert
    // on it before use.
    SkeletonTexmap* make() {
        auto* m = static_cast<SkeletonTexmap*>(
            static_cast<ReferenceMaker*>(GetSkeletonTexmapDesc()->Create()));
        if (m)
            made_.push_back(m);
        return m;
    }
    // Block index 0 is the material's only parameter block; DescriptorAndBlockPreparedOnce checks
    // that id 1 gives null.
    static IParamBlock2* block(SkeletonTexmap* m) { return m->GetParamBlock(0); }
    // Runs Update with a FOREVER interval and returns the material's render cache, so a test can
    // read what Update filled in.
    static const SSSRenderCache& update(SkeletonTexmap* m, TimeValue t = 0) {
        Interval valid = FOREVER;
        m->Update(t, valid);
        return m->cache();
    }

    std::vector<SkeletonTexmap*> made_;
};

// One expected parameter definition. lo == hi means no range is expected. def is compared only for
// int, bool, float and world rows.
struct Row {
    ParamID id;
    const char* name;
    ParamType2 type;
    bool animatable;
    float def;
    float lo, hi;
    ControlType2 ctrl;
    std::vector<int> ctrlIds;
};

// Row i is compared with paramdefs[i], so rows must stay in block order; a new parameter needs its
// row inserted at the same index.
TEST_F(SSSMaterialTest, ParameterBlockRowByRow) {
    // none fills the def column of colour and texmap rows, whose defaults the loop does not
    // compare; the colour defaults are checked after the loop.
    const float none = 0.0f;
    // clang-format off
    const std::vector<Row> rows = {
        {prepass_rate,              "prepass_rate",              TYPE_INT,    false, -1,    -100,  100,     TYPE_SPINNER,       {100, 101}},
        {interpolation_samples,     "interpolation_samples",     TYPE_INT,    false, 128,   1,     1000,    TYPE_SPINNER,       {102, 103}},
        {diffuse_roughness,         "diffuse_roughness",         TYPE_FLOAT,  false, 0.25f, 0,     0.999f,  TYPE_SPINNER,       {104, 105}},
        {shallow_radius,            "shallow_radius",            TYPE_WORLD,  true,  5,     0,     1e9f,    TYPE_SPINNER,       {106, 107}},
        {shallow_color,             "shallow_color",             TYPE_RGBA,   false, none,  0,     0,       TYPE_COLORSWATCH,   {108}},
        {deep_radius,               "deep_radius",               TYPE_WORLD,  true,  10,    0,     1e9f,    TYPE_SPINNER,       {109, 110}},
        {deep_color,                "deep_color",                TYPE_RGBA,   false, none,  0,     0,       TYPE_COLORSWATCH,   {111}},
        {backscatter_depth,         "backscatter_depth",         TYPE_WORLD,  false, 0,     0,     1e6f,    TYPE_SPINNER,       {112, 113}},
        {back_radius,               "back_radius",               TYPE_WORLD,  true,  10,    0,     1e9f,    TYPE_SPINNER,       {114, 115}},
        {back_color,                "back_color",                TYPE_RGBA,   false, none,  0,     0,       TYPE_COLORSWATCH,   {116}},
        {color_multiplier,          "color_multiplier",          TYPE_FLOAT,  false, 1,     1e-6f, 1e6f,    TYPE_NONE_CTRL,     {}},
        {deep_filter_multiplier,    "deep_filter_multiplier",    TYPE_FLOAT,  false, 1,     1e-6f, 1e6f,    TYPE_NONE_CTRL,     {}},
        {subdivs,                   "subdivs",                   TYPE_INT,    true,  8,     1,     1000000, TYPE_NONE_CTRL,     {}},
        {bias,                      "bias",                      TYPE_FLOAT,  true,  0,     -1e9f, 1e9f,    TYPE_NONE_CTRL,     {}},
        {trace_depth,               "trace_depth",               TYPE_FLOAT,  true,  1,     0,     1e9f,    TYPE_NONE_CTRL,     {}},
        {shallow_texmap,            "shallow_texmap",            TYPE_TEXMAP, false, none,  0,     0,       TYPE_TEXMAPBUTTON,  {117}},
        {shallow_texmap_on,         "shallow_texmap_on",         TYPE_BOOL,   false, 1,     0,     0,       TYPE_SINGLECHEKBOX, {118}},
        {shallow_texmap_multiplier, "shallow_texmap_multiplier", TYPE_FLOAT,  true,  100,   0,     100,     TYPE_SPINNER,       {119, 120}},
        {deep_texmap,               "deep_texmap",               TYPE_TEXMAP, false, none,  0,     0,       TYPE_TEXMAPBUTTON,  {121}},
        {deep_texmap_on,            "deep_texmap_on",            TYPE_BOOL,   false, 1,     0,     0,       TYPE_SINGLECHEKBOX, {122}},
        {deep_texmap_multiplier,    "deep_texmap_multiplier",    TYPE_FLOAT,  true,  100,   0,     100,     TYPE_SPINNER,       {123, 124}},
        {back_texmap,               "back_texmap",               TYPE_TEXMAP, false, none,  0,     0,       TYPE_TEXMAPBUTTON,  {125}},
        {back_texmap_on,            "back_texmap_on",            TYPE_BOOL,   false, 1,     0,     0,       TYPE_SINGLECHEKBOX, {126}},
        {back_texmap_multiplier,    "back_texmap_multiplier",    TYPE_FLOAT,  true,  100,   0,     100,     TYPE_SPINNER,       {127, 128}},
        {bump,                      "bump",                      TYPE_TEXMAP, false, none,  0,     0,       TYPE_NONE_CTRL,     {}},
        {bump_on,                   "bump_on",                   TYPE_BOOL,   false, 1,     0,     0,       TYPE_NONE_CTRL,     {}},
        {bump_multiplier,           "bump_multiplier",           TYPE_FLOAT,  true,  30,    0,     100,     TYPE_NONE_CTRL,     {}},
        {algorithm,                 "algorithm",                 TYPE_INT,    false, 1,     0,     1,       TYPE_NONE_CTRL,     {}},
    };
    // clang-format on
    ParamBlockDesc2& d = sssBlockDesc();
    // The block's id and reference index are both 0, which matches GetParamBlock(0) and
    // GetReference(0) in the other tests.
    EXPECT_EQ(d.ID, 0);
    EXPECT_EQ(d.int_name, "SkeletonTexmap parameters");
    EXPECT_EQ(d.ref, 0);
    EXPECT_TRUE(d.flags & P_AUTO_CONSTRUCT);
    EXPECT_EQ(d.cd, GetSkeletonTexmapDesc());
    // Asserted rather than expected, so the loop never indexes paramdefs past its end when the
    // counts differ.
    ASSERT_EQ(d.Count(), int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const ParamDef& p = d.paramdefs[i];
        // Labels any failure inside this iteration with the parameter's name.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p.ID, r.id);
        EXPECT_EQ(p.int_name, r.name);
        EXPECT_EQ(p.type, r.type);
        EXPECT_EQ((p.flags & P_ANIMATABLE) != 0, r.animatable);
        // The default sits in a union: i for int and bool, f for float and world. int(r.def) turns
        // -1 and 128 into exact integers.
        if (r.type == TYPE_INT || r.type == TYPE_BOOL) {
            EXPECT_EQ(p.def.i, int(r.def));
        } else if (r.type == TYPE_FLOAT || r.type == TYPE_WORLD) {
            EXPECT_FLOAT_EQ(p.def.f, r.def);
        }
        // A range is expected exactly when lo differs from hi. For example, shallow_color (0, 0)
        // must have none, and algorithm (0, 1) must have one.
        EXPECT_EQ(p.has_range, r.lo != r.hi);
        if (p.has_range) {
            EXPECT_FLOAT_EQ(p.range_low, r.lo);
            EXPECT_FLOAT_EQ(p.range_high, r.hi);
        }
        EXPECT_EQ(p.ctrl_type, r.ctrl);
        // The whole id list is compared. Spinners carry two dialog ids; swatches, map buttons and
        // checkboxes carry one; rows with TYPE_NONE_CTRL carry none.
        EXPECT_EQ(p.ctrl_IDs, r.ctrlIds);
    }
    // The spinners' kinds and steps.
    auto spin = [&](ParamID id) { return d.GetParamDef(id); };
    // Integer, float and world-unit spinners. Roughness and radius step by 0.1, backscatter depth
    // and the map multipliers by 1.0.
    EXPECT_EQ(spin(prepass_rate)->spin_type, EDITTYPE_INT);
    EXPECT_EQ(spin(diffuse_roughness)->spin_type, EDITTYPE_FLOAT);
    EXPECT_FLOAT_EQ(spin(diffuse_roughness)->spin_scale, 0.1f);
    EXPECT_EQ(spin(shallow_radius)->spin_type, EDITTYPE_UNIVERSE);
    EXPECT_FLOAT_EQ(spin(shallow_radius)->spin_scale, 0.1f);
    EXPECT_FLOAT_EQ(spin(backscatter_depth)->spin_scale, 1.0f);
    EXPECT_FLOAT_EQ(spin(back_texmap_multiplier)->spin_scale, 1.0f);
    // Colour defaults live in def.p as Point3 values, which the row loop skipped. The shallow
    // default reappears in the cache's shallowColor after Update.
    EXPECT_EQ(spin(shallow_color)->def.p, Point3(0.616f, 0.584f, 0.357f));
    EXPECT_EQ(spin(deep_color)->def.p, Point3(0.8f, 0.0f, 0.0f));
    EXPECT_EQ(spin(back_color)->def.p, Point3(1.0f, 0.0f, 0.0f));
}

// Three materials come into being here (two made, one cloned), yet the block descriptor's
// initialisation is counted once, so it runs only on first use.
TEST_F(SSSMaterialTest, DescriptorAndBlockPreparedOnce) {
    SkeletonTexmapClassDesc* cd = GetSkeletonTexmapDesc();
    EXPECT_STREQ(cd->ClassName(), "QuonFastSSS");
    EXPECT_STREQ(cd->InternalName(), "SkeletonTexmap");
    EXPECT_STREQ(cd->Category(), "");
    EXPECT_EQ(cd->SuperClassID(), 0xC00u);
    EXPECT_EQ(cd->ClassID(), Class_ID(0x5c007c6f, 0x10cd7b63));
    EXPECT_EQ(cd->IsPublic(), 1);
    SkeletonTexmap* a = make();
    ASSERT_NE(a, nullptr);
    RemapDir remap;
    made_.push_back(static_cast<SkeletonTexmap*>(a->Clone(remap)));
    make();
    EXPECT_EQ(QUtils::initPBlockDescCalls(&sssBlockDesc()), 1);
    ASSERT_NE(block(a), nullptr);
    EXPECT_EQ(block(a)->GetDesc(), &sssBlockDesc());
    EXPECT_EQ(a->GetParamBlockByID(0), block(a));
    // Only block id 0 exists; any other id gives null.
    EXPECT_EQ(a->GetParamBlockByID(1), nullptr);
    EXPECT_EQ(a->SuperClassID(), 0xC00u);
    EXPECT_EQ(a->ClassID(), cd->ClassID());
}

TEST_F(SSSMaterialTest, InterfacesReferencesAndSubAnims) {
    SkeletonTexmap* m = make();
    // For the listed ids GetInterface returns the material cast to the matching interface; for any
    // other id it returns null.
    EXPECT_EQ(m->GetInterface(ULONG(0x1150)), static_cast<ISubMap*>(m));
    EXPECT_EQ(m->GetInterface(ULONG(0x2F96F73)), static_cast<Mtl*>(m));
    EXPECT_EQ(m->GetInterface(ULONG(0x66B073EA)), static_cast<Mtl*>(m));
    EXPECT_EQ(m->GetInterface(ULONG(0x12345)), nullptr);
    // A single reference and a single sub-anim, both being the parameter block; index 1 is past
    // the end and gives null.
    EXPECT_EQ(m->NumRefs(), 1);
    EXPECT_EQ(m->GetReference(0), block(m));
    EXPECT_EQ(m->NumSubs(), 1);
    EXPECT_EQ(m->SubAnim(0), block(m));
    EXPECT_EQ(m->SubAnimName(0), TSTR("Params"));
    EXPECT_EQ(m->SubAnim(1), nullptr);
}

// Slot i maps to parameter ids[i]. The slot order (bump first) differs from the block order, where
// bump comes after the three colour maps.
TEST_F(SSSMaterialTest, SubMapsAreTheFourMapParameters) {
    SkeletonTexmap* m = make();
    EXPECT_EQ(m->NumSubTexmaps(), 4);
    const ParamID ids[4] = {bump, shallow_texmap, deep_texmap, back_texmap};
    const char* names[4] = {"Bump", "Shallow color", "Deep color", "Back color"};
    std::vector<ConstantTexmap*> maps;
    // Each map set through a slot is read back from the block, so a slot works on the texmap
    // parameter itself rather than a separate copy.
    for (int i = 0; i < 4; ++i) {
        auto* t = new ConstantTexmap(AColor(0.1f * float(i), 0.0f, 0.0f, 1.0f));
        maps.push_back(t);
        m->SetSubTexmap(i, t);
        EXPECT_EQ(block(m)->GetTexmap(ids[i]), t) << i;
        EXPECT_EQ(m->GetSubTexmap(i), t) << i;
        EXPECT_EQ(m->GetSubTexmapSlotName(i), TSTR(names[i]));
    }
    // Out-of-range indices, including -1, give null and an empty slot name; setting slot 4 must
    // not fail.
    EXPECT_EQ(m->GetSubTexmap(4), nullptr);
    EXPECT_EQ(m->GetSubTexmap(-1), nullptr);
    EXPECT_EQ(m->GetSubTexmapSlotName(4), TSTR());
    m->SetSubTexmap(4, maps[0]);
    // The slots are emptied before TearDown deletes the material.
    for (int i = 0; i < 4; ++i)
        m->SetSubTexmap(i, nullptr);
}

// The map multipliers are stored in percent and cached as fractions: 50 gives 0.5, the default 100
// gives 1.0 and bump's default 30 gives 0.3. The bias values tried (-1, 1, 0) give exponents 0.5,
// 2 and 1, which fit 2 raised to the bias.
TEST_F(SSSMaterialTest, UpdateFillsTheCacheAndDividesMultipliersOnce) {
    SkeletonTexmap* m = make();
    IParamBlock2* pb = block(m);
    auto* shallowMap = new ConstantTexmap(AColor(1.0f, 1.0f, 1.0f, 1.0f));
    auto* bumpMap = new ConstantTexmap(AColor(1.0f, 1.0f, 1.0f, 1.0f));
    pb->SetValue(shallow_texmap, 0, shallowMap);
    pb->SetValue(bump, 0, bumpMap);
    pb->SetValue(shallow_texmap_multiplier, 0, 50.0f);
    pb->SetValue(bias, 0, -1.0f);
    pb->SetValue(subdivs, 0, 3);
    const SSSRenderCache& c = update(m);
    EXPECT_FLOAT_EQ(c.shallowMultiplier, 0.5f);
    EXPECT_FLOAT_EQ(c.deepMultiplier, 1.0f);
    EXPECT_FLOAT_EQ(c.bumpMultiplier, 0.3f);
    EXPECT_EQ(c.shallowMap, shallowMap);
    EXPECT_EQ(c.bumpMap, bumpMap);
    EXPECT_EQ(c.deepMap, nullptr);
    // Update calls Update once on each map it uses.
    EXPECT_EQ(shallowMap->UpdateCount(), 1);
    EXPECT_EQ(bumpMap->UpdateCount(), 1);
    EXPECT_FLOAT_EQ(c.biasExponent, 0.5f);
    EXPECT_EQ(c.subdivs, 3);
    EXPECT_FLOAT_EQ(c.shallowRadius, 5.0f);
    EXPECT_FLOAT_EQ(c.deepRadius, 10.0f);
    EXPECT_FLOAT_EQ(c.backRadius, 10.0f);
    EXPECT_FLOAT_EQ(c.roughness, 0.25f);
    EXPECT_FLOAT_EQ(c.traceDepth, 1.0f);
    EXPECT_FLOAT_EQ(c.colorMultiplier, 1.0f);
    EXPECT_EQ(c.algorithm, kAlgorithmFast);
    EXPECT_EQ(c.shallowColor, QUtils::Vector(0.616f, 0.584f, 0.357f));

    // Inside the cache's validity nothing is read again.
    update(m);
    // The first Update left the cache valid forever, so this call reads nothing again and the
    // map's update count stays 1.
    EXPECT_EQ(shallowMap->UpdateCount(), 1);

    // A multiplier of 0 turns its map off even when it is set and switched on; a switch off
    // leaves the map out.
    pb->SetValue(bump_multiplier, 0, 0.0f);
    // The SetValue calls empty the cache validity, so the next update rereads the block. The bump
    // map is dropped because its multiplier is 0, even though bump_on keeps its default of 1.
    pb->SetValue(shallow_texmap_on, 0, 0);
    const SSSRenderCache& d = update(m);
    EXPECT_EQ(d.bumpOn, 0);
    EXPECT_EQ(d.bumpMap, nullptr);
    EXPECT_EQ(d.shallowOn, 0);
    EXPECT_EQ(d.shallowMap, nullptr);
    // The switched-off shallow map is left out entirely, so its Update is not called again.
    EXPECT_EQ(shallowMap->UpdateCount(), 1);

    pb->SetValue(bias, 0, 1.0f);
    EXPECT_FLOAT_EQ(update(m).biasExponent, 2.0f);
    pb->SetValue(bias, 0, 0.0f);
    EXPECT_FLOAT_EQ(update(m).biasExponent, 1.0f);
    // Both maps are detached from the block before the test ends.
    pb->SetValue(shallow_texmap, 0, static_cast<Texmap*>(nullptr));
    pb->SetValue(bump, 0, static_cast<Texmap*>(nullptr));
}

// Validity starts empty before any Update and stays infinite while no parameter is animated.
TEST_F(SSSMaterialTest, ValidityFollowsAnimatedParameters) {
    SkeletonTexmap* m = make();
    EXPECT_TRUE(m->cacheValidity().Empty());
    Interval valid = FOREVER;
    m->Update(0, valid);
    EXPECT_TRUE(valid.IsInfinite());
    EXPECT_TRUE(m->Validity(0).IsInfinite());

    // Setting the value in animate mode at time 100 adds a key to shallow_radius. The update at 50
    // then narrows the interval so that it holds 50 but not 200.
    GetCOREInterface()->SetAnimateMode(TRUE);
    block(m)->SetValue(shallow_radius, 100, 7.0f);
    GetCOREInterface()->SetAnimateMode(FALSE);
    EXPECT_TRUE(m->cacheValidity().Empty()) << "a change empties the cache validity";
    valid = FOREVER;
    m->Update(50, valid);
    EXPECT_FALSE(valid.IsInfinite());
    EXPECT_TRUE(valid.InInterval(50));
    EXPECT_FALSE(valid.InInterval(200));
    // Reset empties the cache validity, removes the keys and restores the default radius of 5.
    m->Reset();
    EXPECT_TRUE(m->cacheValidity().Empty());
    EXPECT_EQ(block(m)->GetKeyCount(shallow_radius), 0);
    EXPECT_FLOAT_EQ(block(m)->GetFloat(shallow_radius), 5.0f);
}

TEST_F(SSSMaterialTest, ViewportColours) {
    SkeletonTexmap* m = make();
    block(m)->SetValue(shallow_color, 0, Color(0.5f, 0.5f, 0.5f));
    block(m)->SetValue(deep_color, 0, Color(1.0f, 0.0f, 0.0f));
    // From shallow (0.5, 0.5, 0.5) and deep (1, 0, 0) the diffuse is (1, 0.5, 0.5). This one case
    // fits either a per-channel maximum or a sum clamped to 1. Ambient and specular are black.
    EXPECT_EQ(m->GetDiffuse(), Color(1.0f, 0.5f, 0.5f));
    EXPECT_EQ(m->GetAmbient(), Color(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(m->GetSpecular(), Color(0.0f, 0.0f, 0.0f));
}

TEST_F(SSSMaterialTest, SaveAndLoadKeepTheBaseMaterialInChunk4000) {
    SkeletonTexmap* a = make();
    a->SetName("Skin");
    a->SetGBufID(5);
    ISave save;
    // Save writes the name and G-buffer id in the base chunk, and the test expects nothing else in
    // the stream.
    ASSERT_EQ(a->Save(&save), IO_OK);
    // Chunk 0x4000 (its length counts its 6-byte header) of the name and the G-buffer id.
    const std::string want = std::string("\x00\x40", 2) + std::string("\x0f\x00\x00\x00", 4) +
                             std::string("Skin\0", 5) + std::string("\x05\x00\x00\x00", 4);
    EXPECT_EQ(save.Bytes(), want);
    SkeletonTexmap* b = make();
    ILoad l(save.Bytes());
    // Load reads the base chunk back into a fresh material, restoring the name and the G-buffer
    // id.
    ASSERT_EQ(b->Load(&l), IO_OK);
    l.FinishLoad();
    EXPECT_EQ(b->GetName(), TSTR("Skin"));
    EXPECT_EQ(b->GetGBufID(), 5);

    // Material data in another chunk is skipped: the defaults stay.
    ISave other;
    // Material data in another chunk id is skipped without error, and the name, G-buffer id and
    // block keep their defaults.
    other.BeginChunk(0x4001);
    other.WriteCString("Other");
    other.EndChunk();
    SkeletonTexmap* c = make();
    ILoad l2(other.Bytes());
    ASSERT_EQ(c->Load(&l2), IO_OK);
    EXPECT_EQ(c->GetName(), TSTR(""));
    EXPECT_EQ(c->GetGBufID(), 0);
    EXPECT_FLOAT_EQ(block(c)->GetFloat(shallow_radius), 5.0f);

    // A chunk cut short is an error.
    ISave cut;
    // A base chunk holding only a name, with no G-buffer id after it, makes Load return an error.
    cut.BeginChunk(kSSSMtlBaseChunk);
    cut.WriteCString("x");
    cut.EndChunk();
    SkeletonTexmap* d = make();
    ILoad l3(cut.Bytes());
    EXPECT_NE(d->Load(&l3), IO_OK);
}

// Clone gives the copy its own block holding the same values and the same name. Its cache validity
// is empty, its surface light map is owned by the clone, and its back light map index is -1.
TEST_F(SSSMaterialTest, CloneCopiesTheBlockAndStartsWithAnEmptyCache) {
    SkeletonTexmap* a = make();
    block(a)->SetValue(deep_radius, 0, 3.0f);
    a->SetName("Wax");
    update(a);
    RemapDir remap;
    auto* b = static_cast<SkeletonTexmap*>(a->Clone(remap));
    ASSERT_NE(b, nullptr);
    made_.push_back(b);
    ASSERT_NE(block(b), block(a));
    EXPECT_FLOAT_EQ(block(b)->GetFloat(deep_radius), 3.0f);
    EXPECT_EQ(b->GetName(), TSTR("Wax"));
    EXPECT_TRUE(b->cacheValidity().Empty());
    EXPECT_EQ(b->surfaceLightMap().owner, b);
    EXPECT_EQ(b->backLightMap().mapIndex, -1);
}

TEST_F(SSSMaterialTest, EditorDialogFollowsTheMaterialAndFillsTheAlgorithmBox) {
    SkeletonTexmap* a = make();
    SkeletonTexmap* b = make();
    IMtlParams imp;
    // Creating the dialog must leave the count of outstanding templates unchanged, so the template
    // generator releases whatever it allocates.
    const int before = QUtils::Pb2TemplateGenerator::OutstandingTemplates();
    ParamDlg* dlg = a->CreateParamDlg(nullptr, &imp);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(QUtils::Pb2TemplateGenerator::OutstandingTemplates(), before);
    auto* skel = static_cast<SkelTexParamDlg*>(dlg);
    ASSERT_NE(skel->map(), nullptr);
    EXPECT_EQ(skel->map()->Title(), "QuonFastSSS Parameters");
    EXPECT_EQ(skel->map()->Category(), 4000);
    EXPECT_EQ(skel->map()->GetParamBlock(), block(a));
    EXPECT_EQ(dlg->GetThing(), a);
    EXPECT_EQ(dlg->ClassID(), a->ClassID());
    // SetThing moves the dialog and its parameter map onto b's block.
    dlg->SetThing(b);
    EXPECT_EQ(dlg->GetThing(), b);
    EXPECT_EQ(skel->map()->GetParamBlock(), block(b));
    // The dialog procedure returns 0 for a WM_COMMAND with control id 100.
    EXPECT_EQ(SkelTexDlgProc().DlgProc(0, skel->map(), nullptr, WM_COMMAND, 100, 0), 0);

    // The generated rollout has no control for `algorithm`; a rollout with the combo box gets
    // its two entries when it opens.
    HWND combo =
        AddFakeControl(skel->map()->GetHWnd(), kAlgorithmComboId, DialogControlKind::ComboBox, "");
    ASSERT_NE(combo, nullptr);
    // Opening the rollout fills the combo with "Naive" then "Fast". The default algorithm value 1
    // is the one Update caches as kAlgorithmFast.
    skel->map()->Init(0);
    EXPECT_EQ(combo->items, (std::vector<std::string>{"Naive", "Fast"}));
    // The dialog is deleted here, before TearDown deletes the materials it refers to.
    dlg->DeleteThis();
}

TEST_F(SSSMaterialTest, RenderChannelListGrowsByHundreds) {
    SkeletonTexmap* m = make();
    for (int i = 0; i < 250; ++i) {
        m->addRenderChannel(i);
        const int count = i + 1;
        // Grown when full to count + 1 + 100 - ((count + 1) mod 100) of the count before.
        const int before = count - 1;
        const int expected = ((before + 1) + 100 - (before + 1) % 100);
        // The list grows only when it is full. With 0 entries before, the capacity becomes 1 + 100
        // - 1 = 100; with 100 before, 101 + 100 - 1 = 200; with 200 before, 300.
        if (count == 1 || count == 101 || count == 201) {
            EXPECT_EQ(m->renderChannels().capacity(), expected) << count;
        }
    }
    EXPECT_EQ(m->renderChannels().count(), 250);
    EXPECT_EQ(m->renderChannels().capacity(), 300);
    for (int i = 0; i < 250; ++i)
        EXPECT_EQ(m->renderChannels().at(i), i);
    // renderEnd empties the list and also releases its storage, so the capacity drops to 0.
    m->renderEnd(nullptr);
    EXPECT_EQ(m->renderChannels().count(), 0);
    EXPECT_EQ(m->renderChannels().capacity(), 0);
}

TEST(SSSLightMapParams, RecordFromTheBlock) {
    // With these arguments, the first one sets interpolationSamples and the second sets both
    // firstRate and secondRate. The remaining fields are compared with fixed values.
    const IrradianceMapParams p = lightMapParams(128, -1);
    EXPECT_FLOAT_EQ(p.p0, 1.0f);
    EXPECT_FLOAT_EQ(p.p1, 1.0f);
    EXPECT_FLOAT_EQ(p.p2, 0.0f);
    EXPECT_FLOAT_EQ(p.p3, 0.8f);
    EXPECT_EQ(p.p4, 0);
    EXPECT_EQ(p.interpolationSamples, 128);
    EXPECT_EQ(p.neighbourCount, 1);
    EXPECT_EQ(p.p7, 1);
    EXPECT_EQ(p.p8, 0);
    EXPECT_EQ(p.neighbourMode, 4);
    EXPECT_EQ(p.p10, 0);
    EXPECT_EQ(p.p11, 0);
    EXPECT_EQ(p.p12, 1);
    EXPECT_EQ(p.firstRate, -1);
    EXPECT_EQ(p.secondRate, -1);
    EXPECT_EQ(p.p15, 0);
    EXPECT_EQ(p.p16, 0);
    EXPECT_EQ(p.useGroups, 0);
    EXPECT_EQ(p.p20, 0);
    EXPECT_EQ(p.p21, 1);
}

} // namespace
