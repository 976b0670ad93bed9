// quonfur90.dlo in the test host: it loads, answers its exports, and makes a fur object whose
// parameter blocks open their rollouts from the module's own resources and save and load.
#include <string>

#include <gtest/gtest.h>

#include "standins/host/IParamBlock2.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/Interface.h"
#include "standins/host/SaveLoad.h"
#include "tests/plugins/common/TestHost.h"
#include "tests/support/TempDir.h"

namespace {

using testhost::PluginModule;

TEST(FurModule, LoadsAnswersItsExportsAndMakesAFurObject) {
    qktest::TempDir dir;
    PluginModule fur;
    // A fresh copy is loaded from a temporary directory, and the module's entry point is called
    // with process attach before any export is used.
    ASSERT_TRUE(fur.loadFreshCopy(QK_FUR_MODULE, dir.path())) << fur.error();
    EXPECT_EQ(fur.callEntry(DLL_PROCESS_ATTACH), TRUE);
    EXPECT_STREQ(fur.libDescription(), "Fur plug-in for Quon");
    EXPECT_EQ(fur.libNumberClasses(), 1);
    // The version is compared as the raw number the export returns.
    EXPECT_EQ(fur.libVersion(), 0x23281500u);
    ClassDesc* cd = fur.libClassDesc(0);
    ASSERT_NE(cd, nullptr);
    EXPECT_STREQ(cd->ClassName(), "QuonFur");
    EXPECT_EQ(cd->SuperClassID(), 16u);
    // Index 1 is past the single class, so the call gives null.
    EXPECT_EQ(fur.libClassDesc(1), nullptr);

    // Two objects: a is edited, and b receives a's blocks through save and load, proving the round
    // trip.
    auto* a = static_cast<Animatable*>(fur.createObject(0));
    auto* b = static_cast<Animatable*>(fur.createObject(0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->NumParamBlocks(), 3);
    EXPECT_EQ(a->SubAnimName(1), "Maps");

    IParamBlock2* pa = a->GetParamBlock(0);
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(pa->GetDesc()->int_name, "QuonFurParams");
    EXPECT_EQ(pa->GetInt(2), 8) << "numKnots default";
    // Parameter ids 2 and 5 are numKnots and length; block 2's id 34 is viewport_maxHairs.
    pa->SetValue(2, 0, 21);
    pa->SetValue(5, 0, 4.25f);
    a->GetParamBlock(2)->SetValue(34, 0, 77);
    // Each of the three blocks is saved to memory and loaded into b's block of the same index. The
    // saver's reference table is handed to the loader so that references can resolve.
    for (int i = 0; i < 3; ++i) {
        ISave s;
        ASSERT_EQ(a->GetParamBlock(i)->Save(&s), IO_OK);
        ILoad l(s.Bytes());
        l.SetRefTable(s.RefTable());
        ASSERT_EQ(b->GetParamBlock(i)->Load(&l), IO_OK);
    }
    EXPECT_EQ(b->GetParamBlock(0)->GetInt(2), 21);
    EXPECT_FLOAT_EQ(b->GetParamBlock(0)->GetFloat(5), 4.25f);
    EXPECT_EQ(b->GetParamBlock(2)->GetInt(34), 77);

    // The rollouts come from the module's dialogs and strings.
    Interface* ip = GetCOREInterface();
    // The scene is reset first so the rollout count starts at zero.
    ip->ResetScene();
    a->BeginEditParams(ip, 0, nullptr);
    ASSERT_EQ(ip->NumRollouts(), 3);
    EXPECT_EQ(ip->GetRollout(0)->Title(), "Parameters");
    EXPECT_EQ(ip->GetRollout(2)->Title(), "Viewport display");
    a->EndEditParams(ip, 1, nullptr);
    EXPECT_EQ(ip->NumRollouts(), 0);

    // Both objects are freed through DeleteThis.
    a->DeleteThis();
    b->DeleteThis();
}

} // namespace
