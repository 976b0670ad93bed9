// The fur object in the host: identity, references and sub-animatables, boxes, interfaces,
// cloning, saving and loading its blocks, and the Parameters rollout's enabling rules.
#include <gtest/gtest.h>

#include "plugins/fur/FurDialogProcs.h"
#include "plugins/fur/QuonFurClassDesc.h"
#include "standins/host/FakeWindow.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/SaveLoad.h"
#include "standins/qrender/QRenderObject.h"
#include "tests/plugins/fur/FurTestSupport.h"
#include "tests/support/TestTexmaps.h"

namespace {

using namespace fur;
using furtest::FurFixture;

// Adds nothing to FurFixture; each test makes its own fur objects, which TearDown deletes.
class QuonFurObject : public FurFixture {};

TEST_F(QuonFurObject, Identity) {
    QuonFur* f = makeFur();
    ASSERT_NE(f, nullptr);
    TSTR name;
    f->GetClassName(name);
    EXPECT_EQ(name, "QuonFur");
    f->InitNodeName(name);
    EXPECT_EQ(name, "QuonFur");
    EXPECT_EQ(f->SuperClassID(), 16u);
    EXPECT_EQ(f->ClassID(), Class_ID(0x527763c6, 0x26b35193));
    EXPECT_EQ(f->GetCreateMouseCallBack(), nullptr);
    // Besides drawing its own highlight, the object converts to no triangle object, evaluates to
    // itself and is valid for all time. Asking it for an unknown interface gives null.
    EXPECT_EQ(f->DrawsOwnSelectionHighlight(), 1);
    EXPECT_EQ(f->CanConvertToType(triObjectClassID), 0);
    EXPECT_EQ(f->ConvertToType(0, triObjectClassID), nullptr);
    EXPECT_EQ(f->Eval(160).obj, f);
    EXPECT_TRUE(f->ObjectValidity(160).IsInfinite());
    EXPECT_EQ(f->GetInterface(ULONG(0x12345678)), nullptr);
    // Releasing the render interface with a null pointer must be accepted without effect on the
    // test.
    f->ReleaseInterface(QUtils::QRENDER_OBJECT_INTERFACE, nullptr);
}

TEST_F(QuonFurObject, ReferencesSubAnimsAndBlocks) {
    QuonFur* f = makeFur();
    // References, sub-animatables and parameter blocks are the same three objects. Index i is
    // block id i with descriptor furBlockDesc(i), and it is named after its rollout.
    EXPECT_EQ(f->NumRefs(), 3);
    EXPECT_EQ(f->NumSubs(), 3);
    EXPECT_EQ(f->NumParamBlocks(), 3);
    const char* names[] = {"Parameters", "Maps", "Viewport display"};
    for (int i = 0; i < 3; ++i) {
        IParamBlock2* pb = f->GetParamBlock(i);
        ASSERT_NE(pb, nullptr) << i;
        EXPECT_EQ(pb->ID(), i);
        EXPECT_EQ(pb->GetDesc(), furBlockDesc(i));
        EXPECT_EQ(f->GetReference(i), pb);
        EXPECT_EQ(f->SubAnim(i), pb);
        EXPECT_EQ(f->GetParamBlockByID(BlockID(i)), pb);
        EXPECT_EQ(f->SubAnimName(i), names[i]);
    }
    // Indices just outside 0 to 2, such as -1 and 3, give null and an empty name, not an error.
    for (int i : {-1, 3}) {
        EXPECT_EQ(f->GetParamBlock(i), nullptr);
        EXPECT_EQ(f->GetReference(i), nullptr);
        EXPECT_EQ(f->SubAnim(i), nullptr);
        EXPECT_EQ(f->SubAnimName(i), "");
    }
    EXPECT_EQ(f->GetParamBlockByID(7), nullptr);
    // Block ids compare as 16 bits.
    EXPECT_EQ(f->GetParamBlockByID(BlockID(0x10000 + 2)), f->GetParamBlock(2));
}

TEST_F(QuonFurObject, Boxes) {
    QuonFur* f = makeFur();
    Box3 box;
    f->GetLocalBoundBox(0, nullptr, nullptr, box);
    // The local box is the icon's: x and y from -40 to 40, z from 0 to 40.
    EXPECT_EQ(box.pmin, Point3(-40, -40, 0));
    EXPECT_EQ(box.pmax, Point3(40, 40, 40));
    f->GetDeformBBox(0, box);
    EXPECT_EQ(box.pmin, Point3(-40, -40, 0));
    // The transform scales by 2, then turns 90 degrees about Z, then moves 100 along x. The icon's
    // x and y range of -80 to 80 after scaling swaps axes in the turn, and x shifts to 20 to 180.
    // z scales from 0–40 to 0–80.
    Matrix3 tm = RotateZMatrix(float(M_PI / 2));
    tm.Translate(Point3(100, 0, 0));
    tm = ScaleMatrix(Point3(2, 2, 2)) * tm;
    f->GetDeformBBox(0, box, &tm);
    EXPECT_NEAR(box.pmin.x, 20.0f, 1e-4f);
    EXPECT_NEAR(box.pmax.x, 180.0f, 1e-4f);
    EXPECT_NEAR(box.pmin.y, -80.0f, 1e-4f);
    EXPECT_NEAR(box.pmax.z, 80.0f, 1e-4f);
}

TEST_F(QuonFurObject, CloneCopiesValuesAndMapsButNotThePreview) {
    QuonFur* f = makeFur();
    INode* src = makeMeshNode(furtest::gridMesh(2, 2));
    block(f, kParamsBlock)->SetValue(sourceNode, 0, src);
    block(f, kParamsBlock)->SetValue(numKnots, 0, 5);
    block(f, kParamsBlock)->SetValue(length, 0, 7.5f);
    auto* map = new ConstantTexmap(AColor(0.2f, 0.4f, 0.6f, 1.0f));
    block(f, kMapsBlock)->SetValue(map_bend, 0, static_cast<Texmap*>(map));
    block(f, kMapsBlock)->SetValue(map_bend_on, 0, 0);
    block(f, kDisplayBlock)->SetValue(viewport_maxHairs, 0, 3);
    // Building the preview first shows that the clone starts without it even when the original has
    // hairs.
    f->updatePreview(0, true);
    ASSERT_GT(f->preview().hairCount, 0);

    RemapDir remap;
    auto* c = dynamic_cast<QuonFur*>(f->Clone(remap));
    ASSERT_NE(c, nullptr);
    // The clone is added to loose_ so that TearDown deletes it.
    loose_.push_back(c);
    for (int b = 0; b < 3; ++b) {
        EXPECT_NE(c->GetParamBlock(b), f->GetParamBlock(b)) << "blocks are cloned";
        EXPECT_EQ(c->GetParamBlock(b)->GetDesc(), furBlockDesc(b));
    }
    EXPECT_EQ(block(c, kParamsBlock)->GetINode(sourceNode), src);
    EXPECT_EQ(block(c, kParamsBlock)->GetInt(numKnots), 5);
    EXPECT_FLOAT_EQ(block(c, kParamsBlock)->GetFloat(length), 7.5f);
    EXPECT_EQ(block(c, kMapsBlock)->GetInt(map_bend_on), 0);
    // The bend map is deep-cloned: a new object of the same class. Its switch, turned off in the
    // original, stays off in the clone.
    Texmap* cloned = block(c, kMapsBlock)->GetTexmap(map_bend);
    ASSERT_NE(cloned, nullptr);
    EXPECT_NE(cloned, map);
    EXPECT_EQ(cloned->ClassID(), constantTexmapClassID);
    EXPECT_EQ(block(c, kDisplayBlock)->GetInt(viewport_maxHairs), 3);
    // The clone's preview is empty and marked out of date, so it is built on its first draw.
    EXPECT_EQ(c->preview().hairCount, 0);
    EXPECT_EQ(c->preview().time, FurPreview::kOutOfDate);
}

TEST_F(QuonFurObject, BlocksSaveAndLoad) {
    QuonFur* f = makeFur();
    block(f, kParamsBlock)->SetValue(numKnots, 0, 12);
    block(f, kParamsBlock)->SetValue(distribution, 0, 0);
    block(f, kParamsBlock)->SetValue(gravity, 0, -9.5f);
    block(f, kMapsBlock)->SetValue(map_base_chan, 0, 4);
    block(f, kDisplayBlock)->SetValue(viewport_maxHairs, 0, 100000000);
    QuonFur* g = makeFur();
    // Each block is saved on its own and loaded into the matching block of a second object. The
    // reference table is passed along so that references can be resolved.
    for (int b = 0; b < 3; ++b) {
        ISave s;
        ASSERT_EQ(block(f, b)->Save(&s), IO_OK) << b;
        ILoad l(s.Bytes());
        l.SetRefTable(s.RefTable());
        ASSERT_EQ(block(g, b)->Load(&l), IO_OK) << b;
    }
    EXPECT_EQ(block(g, kParamsBlock)->GetInt(numKnots), 12);
    EXPECT_EQ(block(g, kParamsBlock)->GetInt(distribution), 0);
    EXPECT_FLOAT_EQ(block(g, kParamsBlock)->GetFloat(gravity), -9.5f);
    EXPECT_EQ(block(g, kMapsBlock)->GetInt(map_base_chan), 4);
    // A maximum of 100000000 survives the round trip unchanged.
    EXPECT_EQ(block(g, kDisplayBlock)->GetInt(viewport_maxHairs), 100000000);
    // The object itself writes nothing.
    ISave own;
    EXPECT_EQ(f->Save(&own), IO_OK);
    EXPECT_TRUE(own.Bytes().empty());
}

// The Parameters rollout of an object whose rollouts are open.
class FurRollouts : public FurFixture {
protected:
    // Opening the rollouts gives each block its parameter map. TearDown closes them again before
    // the base fixture resets the scene.
    void SetUp() override {
        FurFixture::SetUp();
        fur_ = makeFur();
        fur_->BeginEditParams(ip(), 0, nullptr);
        map_ = block(fur_, kParamsBlock)->GetMap();
    }
    void TearDown() override {
        fur_->EndEditParams(ip(), END_EDIT_REMOVEUI, nullptr);
        FurFixture::TearDown();
    }
    // Reads whether a dialog control, such as a label, is enabled in the Parameters rollout's
    // window.
    bool labelOn(int id) { return IsWindowEnabled(GetDlgItem(map_->GetHWnd(), id)) != 0; }

    QuonFur* fur_ = nullptr;
    IParamMap2* map_ = nullptr;
};

TEST_F(FurRollouts, OpenAndClose) {
    ASSERT_NE(map_, nullptr);
    EXPECT_EQ(ip()->NumRollouts(), 3);
    EXPECT_EQ(map_->Title(), "Parameters");
    EXPECT_EQ(block(fur_, kMapsBlock)->GetMap()->Title(), "Maps");
    EXPECT_EQ(block(fur_, kDisplayBlock)->GetMap()->Title(), "Viewport display");
    // While the rollouts are open, the object knows the host interface and both dialog procedures
    // point at it. Closing clears all three.
    EXPECT_EQ(fur_->editInterface(), ip());
    EXPECT_EQ(theQuonFurDlgProc.fur(), fur_);
    EXPECT_EQ(theQuonFurDlgProc_Viewport.fur(), fur_);
    // numSides is shown disabled, and its value stays.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(map_->GetHWnd(), 1008)));
    EXPECT_EQ(block(fur_, kParamsBlock)->GetInt(numSides), 3);

    fur_->EndEditParams(ip(), END_EDIT_REMOVEUI, nullptr);
    EXPECT_EQ(ip()->NumRollouts(), 0);
    EXPECT_EQ(theQuonFurDlgProc.fur(), nullptr);
    EXPECT_EQ(theQuonFurDlgProc_Viewport.fur(), nullptr);
    EXPECT_EQ(fur_->editInterface(), nullptr);
    // The rollouts are reopened so that TearDown's EndEditParams has something to close.
    fur_->BeginEditParams(ip(), 0, nullptr);
    map_ = block(fur_, kParamsBlock)->GetMap();
}

TEST_F(FurRollouts, EnablingRules) {
    struct Case {
        int distribution, placement, generateW;
        bool perFace, perArea, refFrame, materialID, wChannel;
    } cases[] = {
        {1, 0, 1, false, true, true, false, true},  {0, 0, 1, true, false, false, false, true},
        {1, 1, 1, false, true, true, false, true},  {1, 2, 1, false, true, true, true, true},
        {0, 2, 0, true, false, false, true, false}, {1, 0, 0, false, true, true, false, false},
    };
    IParamBlock2* pb = block(fur_, kParamsBlock);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distribution << c.placement << c.generateW);
        // Set through the block: the change notification applies the rules.
        pb->SetValue(distribution, 0, c.distribution);
        pb->SetValue(placement, 0, c.placement);
        pb->SetValue(generateWcoord, 0, c.generateW);
        auto check = [&] {
            EXPECT_EQ(map_->IsEnabled(perFace) != 0, c.perFace);
            EXPECT_EQ(map_->IsEnabled(perArea) != 0, c.perArea);
            EXPECT_EQ(map_->IsEnabled(referenceFrame) != 0, c.refFrame);
            EXPECT_EQ(labelOn(kRefFrameLabel), c.refFrame);
            EXPECT_EQ(map_->IsEnabled(materialID) != 0, c.materialID);
            EXPECT_EQ(map_->IsEnabled(wChannel) != 0, c.wChannel);
            EXPECT_EQ(labelOn(kChannelLabel), c.wChannel);
        };
        check();
        // Opening the rollout applies the same rules.
        fur_->EndEditParams(ip(), END_EDIT_REMOVEUI, nullptr);
        fur_->BeginEditParams(ip(), 0, nullptr);
        map_ = pb->GetMap();
        check();
    }
}

TEST_F(FurRollouts, OnlyTheThreeSwitchesReapplyTheRules) {
    IParamBlock2* pb = block(fur_, kParamsBlock);
    // Clears the map's recorded calls so only what follows is counted.
    map_->ClearRecord();
    // A length change only refreshes its control and leaves the enabling alone. A placement
    // change, one of the three switches, reapplies the rules.
    pb->SetValue(length, 0, 3.0f);
    EXPECT_EQ(map_->EnableCount(), 0);
    ASSERT_FALSE(map_->Invalidations().empty());
    EXPECT_EQ(map_->Invalidations().back(), length) << "the block's rollout is refreshed";
    pb->SetValue(placement, 0, 1);
    EXPECT_GT(map_->EnableCount(), 0);
    // The display rollout's procedure changes no enabling when it opens.
    IParamMap2* display = block(fur_, kDisplayBlock)->GetMap();
    EXPECT_EQ(display->EnableCount(), 0);
}

TEST_F(FurRollouts, ChangesPutThePreviewOutOfDate) {
    INode* src = makeMeshNode(furtest::gridMesh(1, 1));
    block(fur_, kParamsBlock)->SetValue(sourceNode, 0, src);
    for (int b = 0; b < 3; ++b) {
        // Each round first rebuilds the preview at time 0, then changes one value in one block, so
        // every block is shown to mark the preview out of date.
        fur_->updatePreview(0, true);
        ASSERT_EQ(fur_->preview().time, 0);
        if (b == kParamsBlock)
            block(fur_, b)->SetValue(bend, 0, 0.5f);
        else if (b == kMapsBlock)
            block(fur_, b)->SetValue(map_base_chan, 0, 2);
        else
            block(fur_, b)->SetValue(viewport_maxHairs, 0, 10);
        EXPECT_EQ(fur_->preview().time, FurPreview::kOutOfDate) << b;
    }
    // A changed map tells the fur through its block.
    auto* map = new ConstantTexmap(AColor(1, 1, 1, 1));
    block(fur_, kMapsBlock)->SetValue(map_length, 0, static_cast<Texmap*>(map));
    // The map was set after the last rebuild, so the preview is rebuilt once more. The map's own
    // Changed() must then reach the fur through the maps block.
    fur_->updatePreview(0, true);
    map->Changed();
    EXPECT_EQ(fur_->preview().time, FurPreview::kOutOfDate);
}

} // namespace
