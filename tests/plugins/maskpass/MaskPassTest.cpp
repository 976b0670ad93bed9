// The matte element: its descriptor and blocks, creation, the masks, accumulation, the sample
// channel, registration and its render dialog.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "plugins/maskpass/MaskPass.h"
#include "plugins/maskpass/MaskPassClassDesc.h"
#include "plugins/maskpass/MaskPassParamBlocks.h"
#include "plugins/maskpass/MultiElementParamDlg.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/Interface.h"

namespace {

using QUtils::ChannelColor;
using namespace maskpass;

// Elements are released through DeleteThis, the host's own disposal call, rather than by delete.
struct Deleter {
    void operator()(MaskPass* e) const { e->DeleteThis(); }
};
using MaskPassPtr = std::unique_ptr<MaskPass, Deleter>;

// Create hands back a void* that holds a ReferenceMaker*, so the pointer is cast to that base
// first and only then down to MaskPass; going straight from void* to MaskPass* is only valid if
// both share one address.
MaskPassPtr makeMaskPass() {
    return MaskPassPtr(
        static_cast<MaskPass*>(static_cast<ReferenceMaker*>(GetMaskPassDesc()->Create(0))));
}

TEST(MaskPassDesc, AnswersTheHost) {
    MaskPassClassDesc* cd = GetMaskPassDesc();
    EXPECT_STREQ(cd->ClassName(), "MaskPassElement");
    EXPECT_STREQ(cd->InternalName(), "MaskPass");
    EXPECT_STREQ(cd->Category(), "");
    EXPECT_EQ(cd->SuperClassID(), 0x1150u);
    EXPECT_EQ(cd->ClassID(), Class_ID(0x963a9436, 0x30d57a4a));
    EXPECT_EQ(cd->IsPublic(), 1);
    ASSERT_EQ(cd->NumParamBlockDescs(), 2);
    // The about-box block comes first, so block index 0 is not the parameter block; the element
    // finds its parameters by ID.
    EXPECT_EQ(cd->GetParamBlockDesc(0)->int_name, "About Box") << "registered first";
    EXPECT_EQ(cd->GetParamBlockDesc(1)->int_name, "Matte render element parameters");
}

// Each row is checked against paramdefs in declaration order, so a reordered table fails even with
// the same IDs. The default is read through the integer member for every type, which is why the
// string and bitmap rows expect 0.
TEST(MaskPassDesc, ParameterTable) {
    struct Row {
        ParamID id;
        const char* name;
        int type;
        int displayName;
        int def;
        std::vector<int> controls;
    };
    const Row rows[] = {
        {0, "enabled", TYPE_BOOL, 0, 1, {}},           {1, "filterOn", TYPE_BOOL, 0, 1, {}},
        {2, "atmosphereOn", TYPE_BOOL, 0, 1, {}},      {3, "shadowOn", TYPE_BOOL, 0, 1, {}},
        {4, "elementName", TYPE_STRING, 0, 0, {}},     {5, "bitmap", TYPE_BITMAP, 0, 0, {}},
        {9, "quonVFB", TYPE_BOOL, 0, 1, {100}},        {24, "R_gbufIDOn", TYPE_BOOL, 13, 0, {101}},
        {25, "R_gbufID", TYPE_INT, 14, 1, {102, 103}}, {26, "G_gbufIDOn", TYPE_BOOL, 13, 1, {104}},
        {27, "G_gbufID", TYPE_INT, 14, 2, {105, 106}}, {28, "B_gbufIDOn", TYPE_BOOL, 13, 0, {107}},
        {29, "B_gbufID", TYPE_INT, 14, 3, {108, 109}}, {30, "MatID", TYPE_BOOL, 19, 0, {110}},
    };
    ParamBlockDesc2* d = maskPassBlockDesc(kParamsBlock);
    ASSERT_EQ(d->Count(), int(std::size(rows)));
    EXPECT_EQ(d->flags, P_AUTO_CONSTRUCT);
    EXPECT_EQ(d->ref, 0);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const ParamDef& p = d->paramdefs[i];
        EXPECT_EQ(p.ID, r.id) << i;
        EXPECT_EQ(p.int_name, r.name);
        EXPECT_EQ(int(p.type), r.type) << r.name;
        EXPECT_EQ(p.local_name, r.displayName) << r.name;
        EXPECT_EQ(p.def.i, r.def) << r.name;
        EXPECT_EQ(p.ctrl_IDs, r.controls) << r.name;
        // Every integer ID parameter has the same range, 0 to 65535, so an ID outside it cannot be
        // set through the spinner.
        if (p.type == TYPE_INT) {
            EXPECT_TRUE(p.has_range);
            EXPECT_EQ(p.range_low, 0.0f);
            EXPECT_EQ(p.range_high, 65535.0f);
            EXPECT_EQ(p.spin_scale, -1.0f);
        }
    }
    ParamBlockDesc2* about = maskPassBlockDesc(kAboutBlock);
    EXPECT_EQ(about->Count(), 0);
    EXPECT_EQ(about->flags, P_AUTO_CONSTRUCT | P_AUTO_UI);
    EXPECT_EQ(about->rollout.dialog, 117);
    // Only two blocks exist, so any other index returns null.
    EXPECT_EQ(maskPassBlockDesc(2), nullptr);
}

// Creation writes the class name into elementName, and getChannelName reads it back. SetEnabled
// writes through to the block, so the block and both enable queries always agree.
TEST(MaskPass, CreationHoldsTheParameterBlockNamedAfterTheClass) {
    MaskPassPtr e = makeMaskPass();
    ASSERT_NE(e, nullptr);
    IParamBlock2* pb = e->GetParamBlock(0);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->ID(), kParamsBlock);
    EXPECT_EQ(e->GetReference(0), pb);
    EXPECT_STREQ(pb->GetStr(elementName), "MaskPassElement");
    EXPECT_STREQ(e->getChannelName(), "MaskPassElement");
    EXPECT_EQ(e->SubAnimName(0), "QuonMtlID parameters");
    EXPECT_EQ(e->activeFlag(), 0);
    EXPECT_EQ(e->registeredFlag(), 0);
    EXPECT_EQ(e->ClassID(), Class_ID(0x963a9436, 0x30d57a4a));
    TSTR name;
    e->GetClassName(name);
    EXPECT_EQ(name, "MaskPassElement");
    EXPECT_EQ(e->GetName(), "MaskPassElement");
    EXPECT_EQ(e->IsEnabled(), TRUE);
    e->SetEnabled(FALSE);
    EXPECT_EQ(pb->GetInt(enabled), 0);
    EXPECT_EQ(e->isEnabled(), 0);
}

// On flags, IDs, the sample ID fed to sampleValue and the expected red, green and blue masks.
struct MaskCase {
    int redOn, redID, greenOn, greenID, blueOn, blueID;
    int sample;
    float r, g, b;
};

// Each case starts from a fresh element and calls renderBegin, because sampleValue reads the IDs
// cached there. Example: with all three on and every ID 5, sample 5 matches all of them, yet only
// blue is set, so (0, 0, 1). With red on at 0 and the others off at 0, sample 0 gives red alone.
// Sample -1 matches nothing, giving black.
TEST(MaskPass, MasksBlueBeatsGreenBeatsRed) {
    const MaskCase cases[] = {
        {0, 1, 1, 2, 0, 3, 2, 0, 1, 0}, // the defaults: only green on
        {0, 1, 1, 2, 0, 3, 1, 0, 0, 0}, // red is off
        {0, 1, 1, 2, 0, 3, 3, 0, 0, 0}, // blue is off
        {1, 1, 1, 2, 1, 3, 1, 1, 0, 0},  {1, 1, 1, 2, 1, 3, 3, 0, 0, 1},
        {1, 5, 1, 5, 1, 5, 5, 0, 0, 1}, // all on, one ID: blue wins
        {1, 5, 1, 5, 0, 5, 5, 0, 1, 0}, // green beats red
        {1, 7, 0, 7, 0, 7, 7, 1, 0, 0},  {1, 1, 1, 2, 1, 3, 4, 0, 0, 0},
        {1, 0, 0, 0, 0, 0, 0, 1, 0, 0},  {1, 65535, 1, 2, 1, 3, 65535, 1, 0, 0},
        {1, 1, 1, 2, 1, 3, -1, 0, 0, 0},
    };
    for (const MaskCase& c : cases) {
        MaskPassPtr e = makeMaskPass();
        IParamBlock2* pb = e->GetParamBlock(0);
        pb->SetValue(R_gbufIDOn, 0, c.redOn);
        pb->SetValue(R_gbufID, 0, c.redID);
        pb->SetValue(G_gbufIDOn, 0, c.greenOn);
        pb->SetValue(G_gbufID, 0, c.greenID);
        pb->SetValue(B_gbufIDOn, 0, c.blueOn);
        pb->SetValue(B_gbufID, 0, c.blueID);
        e->renderBegin(0);
        // Starting from 9s shows that sampleValue writes all three components, zeroing the ones
        // that don't match.
        ChannelColor v{9, 9, 9};
        e->sampleValue(&v, &c.sample);
        EXPECT_EQ(v.r, c.r) << "sample " << c.sample;
        EXPECT_EQ(v.g, c.g) << "sample " << c.sample;
        EXPECT_EQ(v.b, c.b) << "sample " << c.sample;
    }
}

// renderBegin copies the switches and IDs out of the block. A later SetValue changes only the
// block: sample 2 still gives green until the next renderBegin reads ID 9.
TEST(MaskPass, RenderBeginCachesTheIdsAndLaterChangesWait) {
    MaskPassPtr e = makeMaskPass();
    IParamBlock2* pb = e->GetParamBlock(0);
    e->renderBegin(0);
    const MaskPass::MatteCache& m = e->matteCache();
    EXPECT_EQ(m.redID, 1);
    EXPECT_EQ(m.greenID, 2);
    EXPECT_EQ(m.blueID, 3);
    EXPECT_EQ(m.redOn, 0);
    EXPECT_EQ(m.greenOn, 1);
    EXPECT_EQ(m.blueOn, 0);
    EXPECT_EQ(m.matIDMode, 0);
    EXPECT_EQ(e->filterObjectSwitch(), 0) << "the block has no parameter 8";
    EXPECT_EQ(e->filterSwitch(), 1);

    pb->SetValue(G_gbufID, 0, 9);
    const int two = 2;
    ChannelColor v;
    e->sampleValue(&v, &two);
    EXPECT_EQ(v.g, 1.0f) << "the cache holds until the next render begins";
    e->renderBegin(0);
    e->sampleValue(&v, &two);
    EXPECT_EQ(v.g, 0.0f);
}

// The sample channel is also taken at renderBegin, so the MatID change shows only after the second
// call.
TEST(MaskPass, SampleChannelFollowsMatID) {
    MaskPassPtr e = makeMaskPass();
    e->renderBegin(0);
    EXPECT_EQ(e->getSampleChannel(), 116);
    e->GetParamBlock(0)->SetValue(MatID, 0, 1);
    e->renderBegin(0);
    EXPECT_EQ(e->getSampleChannel(), 115);
}

struct AccumulateCase {
    int flag, mode;
    float r, g, b;
};

// Mode 0 adds the value scaled by the mean of the weight's three components, whatever the flag.
// With mean 0.6, red becomes 1 + 1 × 0.6 = 1.6. Mode 1 replaces the accumulator with the value
// when the flag is 0 and leaves it alone when the flag is 1. Every other mode, 2 or -1 here,
// leaves it unchanged. One element serves every case because accumulate keeps no state between
// calls.
TEST(MaskPass, AccumulateByMode) {
    const ChannelColor weight{0.3f, 0.6f, 0.9f};
    const ChannelColor value{1, 2, 3};
    const float mean = (0.3f + 0.6f + 0.9f) / 3.0f;
    const AccumulateCase cases[] = {
        {0, 0, 1 + mean, 1 + 2 * mean, 1 + 3 * mean},
        {1, 0, 1 + mean, 1 + 2 * mean, 1 + 3 * mean}, // mode 0 ignores the flag
        {0, 1, 1, 2, 3},                              // mode 1, flag 0: replaced
        {1, 1, 1, 1, 1},                              // mode 1, flag 1: unchanged
        {0, 2, 1, 1, 1},
        {0, -1, 1, 1, 1},
    };
    MaskPassPtr e = makeMaskPass();
    for (const AccumulateCase& c : cases) {
        ChannelColor acc{1, 1, 1};
        e->accumulate(&acc, &value, weight, c.flag, c.mode);
        EXPECT_FLOAT_EQ(acc.r, c.r) << c.flag << " " << c.mode;
        EXPECT_FLOAT_EQ(acc.g, c.g) << c.flag << " " << c.mode;
        EXPECT_FLOAT_EQ(acc.b, c.b) << c.flag << " " << c.mode;
    }
    // From zero, red alone shows the scale: 1 × 0.6.
    ChannelColor acc{0, 0, 0};
    e->accumulate(&acc, &value, weight, 0, 0);
    EXPECT_FLOAT_EQ(acc.r, 0.6f) << "the weight's mean of (0.3, 0.6, 0.9)";
}

TEST(MaskPass, ClearValuesAndFilterValue) {
    MaskPassPtr e = makeMaskPass();
    ChannelColor buffer[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // Only the first two entries are cleared, so the third keeps its 7. A negative count clears
    // nothing.
    e->clearValues(buffer, 2);
    EXPECT_EQ(buffer[1].b, 0.0f);
    EXPECT_EQ(buffer[2].r, 7.0f);
    e->clearValues(buffer, -3); // nothing
    EXPECT_EQ(buffer[2].r, 7.0f);
    struct CountingFilter : QUtils::RegionChannelFilter {
        void filter(void*, float, float) override { ++calls; }
        int calls = 0;
    } filter;
    e->GetParamBlock(0); // the matte element never filters through the renderer's object
    e->renderBegin(0);
    // filterValue neither calls the renderer's filter nor changes the value, so the filtered
    // buffer holds the accumulated colour as it was.
    e->filterValue(&buffer[2], 0, &filter, 0, 1, 1);
    EXPECT_EQ(filter.calls, 0);
    EXPECT_EQ(buffer[2].r, 7.0f);
}

// registerChannel appends the element itself to the core's list and caches the output bitmap and
// the core's channel value. The registered flag and the channel index stay at their initial 0 and
// -1.
TEST(MaskPass, RegistrationKeepsNoIndexAndNoFlag) {
    MaskPassPtr e = makeMaskPass();
    Bitmap loaded;
    PBBitmap holder;
    holder.bm = &loaded;
    PBBitmap* h = &holder;
    e->SetPBBitmap(h);
    EXPECT_EQ(e->GetOutputBitmap(), &loaded);

    QUtils::QuonCore core;
    QUtils::QuonElementCore elements(core);
    elements.channelValue = 31;
    e->registerChannel(&elements);
    EXPECT_EQ(elements.getRegionChannels().count, 1);
    EXPECT_EQ(elements.getRegionChannels().callbacks[0],
              static_cast<QUtils::RegionChannelCallback*>(e.get()));
    EXPECT_EQ(e->getBitmap(), &loaded);
    EXPECT_EQ(e->coreValue(), 31u);
    EXPECT_EQ(e->registeredFlag(), 0);
    EXPECT_EQ(e->channelIndex(), -1);

    // Unregistered: a new bitmap does not reach the cache until the next registration.
    Bitmap other;
    holder.bm = &other;
    e->SetPBBitmap(h);
    EXPECT_EQ(e->getBitmap(), &loaded);
    e->registerChannel(&elements);
    EXPECT_EQ(e->getBitmap(), &other);
    EXPECT_EQ(elements.getRegionChannels().count, 2);

    // SetPBBitmap takes a reference to a pointer, so a null holder has to be passed through a
    // named variable.
    PBBitmap* none = nullptr;
    e->SetPBBitmap(none);
    EXPECT_EQ(e->GetOutputBitmap(), nullptr) << "no bitmap: none";
}

// The dialog wraps two parts: the about rollout, mapped onto the element's block, and the
// renderer's own rollout for the element. SetThing reaches both, and DeleteThis frees both and
// detaches the map from the block.
TEST(MaskPass, RenderDialogHoldsTheAboutRolloutAndTheRenderersRollout) {
    MaskPassPtr e = makeMaskPass();
    IRendParams rendParams;
    SFXParamDlg* dlg = e->CreateParamDialog(&rendParams);
    auto* multi = dynamic_cast<MultiElementParamDlg*>(dlg);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->ClassID(), Class_ID(0x963a9436, 0x30d57a4a));
    EXPECT_EQ(multi->GetThing(), e.get());
    EXPECT_EQ(multi->rendParams(), &rendParams);
    // The dialog answers no interface and no Execute command, whatever the arguments.
    EXPECT_EQ(multi->GetInterface(Interface_ID(1, 2)), nullptr);
    EXPECT_EQ(multi->Execute(1, 2, 3, 4), 0);
    IParamMap2* about = multi->aboutMap();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->Title(), "About");
    EXPECT_EQ(about->Flags(), 1u);
    EXPECT_EQ(about->Category(), 4000);
    EXPECT_EQ(about->GetParamBlock(), e->GetParamBlock(0));
    EXPECT_EQ(about->GetUserDlgProc(), nullptr);
    SFXParamDlg* inner = multi->elementDialog();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetThing(), e.get());

    MaskPassPtr other = makeMaskPass();
    multi->SetThing(other.get());
    EXPECT_EQ(multi->GetThing(), other.get());
    EXPECT_EQ(inner->GetThing(), other.get()) << "handed on to the renderer's rollout";
    dlg->DeleteThis(); // both rollouts go with it (the sanitizer build checks the memory)
    EXPECT_EQ(e->GetParamBlock(0)->GetMap(0), nullptr);
}

// BeginEditParams adds exactly one rollout, titled as the about block's text. The loop removes
// whatever is still open after EndEditParams, so later tests start from the same rollout count.
TEST(MaskPass, TheAboutBoxRolloutIsTitledAsItsText) {
    EXPECT_STREQ(maskPassBlockDesc(kAboutBlock)->rollout.title_text, "ABOUT");
    MaskPassPtr e = makeMaskPass();
    Interface* ip = GetCOREInterface();
    const int before = ip->NumRollouts();
    GetMaskPassDesc()->BeginEditParams(ip, e.get(), 0, nullptr);
    ASSERT_EQ(ip->NumRollouts(), before + 1);
    EXPECT_EQ(ip->GetRollout(before)->Title(), "ABOUT");
    GetMaskPassDesc()->EndEditParams(ip, e.get(), 0, nullptr);
    // The element's block holds no map once the rollout is closed.
    while (ip->NumRollouts() > before)
        DestroyCPParamMap2(ip->GetRollout(ip->NumRollouts() - 1));
}

// A clone's bitmap holder is its own: deleting the clone or the original, in either order,
// leaves the other's holder whole (the sanitizer build checks the memory).
TEST(MaskPass, CloneHasItsOwnBitmapHolderWhicheverGoesFirst) {
    // Both deletion orders run, because a holder shared between the two copies would be freed by
    // whichever went first.
    for (bool cloneFirst : {true, false}) {
        SCOPED_TRACE(cloneFirst ? "clone deleted first" : "original deleted first");
        MaskPassPtr e = makeMaskPass();
        Bitmap loaded;
        BitmapInfo info;
        info.SetName("mattes/ids.png");
        PBBitmap given(info);
        given.bm = &loaded;
        PBBitmap* h = &given;
        e->SetPBBitmap(h);
        RemapDir remap;
        // dynamic_cast yields null if Clone returns some other type, which the ASSERT catches
        // before any use.
        MaskPassPtr copy(dynamic_cast<MaskPass*>(e->Clone(remap)));
        ASSERT_NE(copy, nullptr);
        PBBitmap* mine = nullptr;
        PBBitmap* theirs = nullptr;
        e->GetPBBitmap(mine);
        copy->GetPBBitmap(theirs);
        ASSERT_NE(mine, nullptr);
        ASSERT_NE(theirs, nullptr);
        // Distinct holder pointers show the clone copied the holder instead of sharing it.
        EXPECT_NE(mine, theirs);
        // References to the two smart pointers pick which one is reset, so the same checks serve
        // both orders.
        MaskPassPtr& gone = cloneFirst ? copy : e;
        MaskPassPtr& kept = cloneFirst ? e : copy;
        gone.reset();
        PBBitmap* left = nullptr;
        kept->GetPBBitmap(left);
        ASSERT_NE(left, nullptr);
        // The surviving holder keeps the file name and the loaded bitmap after the other element's
        // deletion.
        EXPECT_STREQ(left->bi.Name(), "mattes/ids.png");
        EXPECT_EQ(kept->GetOutputBitmap(), &loaded);
    }
}

TEST(MaskPass, CloneIsAMaskPassWithTheSameSettings) {
    MaskPassPtr e = makeMaskPass();
    e->GetParamBlock(0)->SetValue(B_gbufID, 0, 44);
    RemapDir remap;
    MaskPassPtr copy(dynamic_cast<MaskPass*>(e->Clone(remap)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetParamBlock(0)->GetInt(B_gbufID), 44);
    // The clone carries the original's values in a block of its own, so later edits to one don't
    // reach the other.
    EXPECT_NE(copy->GetParamBlock(0), e->GetParamBlock(0));
}

} // namespace
