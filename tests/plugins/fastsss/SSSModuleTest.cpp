// quonfastsss90.dlt in the test host: it exports exactly its entry points, loads, answers its
// exports with its one class, hands its block descriptor to the renderer library once, and
// makes materials whose block saves and loads.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standins/host/IParamBlock2.h"
#include "standins/host/MtlBase.h"
#include "standins/host/SaveLoad.h"
#include "standins/qrender/ParamBlockServices.h"
#include "tests/plugins/common/TestHost.h"
#include "tests/support/TempDir.h"

namespace {

using testhost::PluginModule;

// The whole vector is compared, so the module must export these five names in this order and
// nothing more.
TEST(SSSModule, ExportsExactlyItsEntryPoints) {
    std::string error;
    const std::vector<std::string> expected = {"DllMain", "LibClassDesc", "LibDescription",
                                               "LibNumberClasses", "LibVersion"};
    EXPECT_EQ(testhost::definedDynamicSymbols(QK_FASTSSS_MODULE, &error), expected);
    // An empty error means the symbol table was read; otherwise an empty list could pass
    // unnoticed.
    EXPECT_EQ(error, "");
}

TEST(SSSModule, LoadsAnswersItsExportsAndMakesMaterials) {
    qktest::TempDir dir;
    PluginModule mod;
    // Loading stops the test on failure and streams the module's error message.
    ASSERT_TRUE(mod.loadFreshCopy(QK_FASTSSS_MODULE, dir.path())) << mod.error();
    EXPECT_EQ(mod.callEntry(DLL_PROCESS_ATTACH), TRUE);
    EXPECT_STREQ(mod.libDescription(), "QuonFastSSS plugin");
    EXPECT_EQ(mod.libNumberClasses(), 1);
    EXPECT_EQ(mod.libVersion(), 0x23281500u);
    // This export is optional for the host, and this module must not have it.
    EXPECT_FALSE(mod.hasExport("CanAutoDefer"));
    ClassDesc* cd = mod.libClassDesc(0);
    ASSERT_NE(cd, nullptr);
    // The module reports one class, so only index 0 gives a descriptor; 1 and -1 both fall
    // outside.
    EXPECT_EQ(mod.libClassDesc(1), nullptr);
    EXPECT_EQ(mod.libClassDesc(-1), nullptr);
    EXPECT_STREQ(cd->ClassName(), "QuonFastSSS");
    EXPECT_STREQ(cd->InternalName(), "SkeletonTexmap");
    EXPECT_STREQ(cd->Category(), "");
    EXPECT_EQ(cd->SuperClassID(), 0xC00u);
    EXPECT_EQ(cd->ClassID(), Class_ID(0x5c007c6f, 0x10cd7b63));
    EXPECT_EQ(cd->HInstance(), mod.instance());

    // Two materials from the same class share its block descriptor.
    auto* a = static_cast<Mtl*>(static_cast<Animatable*>(mod.createObject(0)));
    auto* b = static_cast<Mtl*>(static_cast<Animatable*>(mod.createObject(0)));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    IParamBlock2* pa = a->GetParamBlock(0);
    IParamBlock2* pb = b->GetParamBlock(0);
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    // Even after two materials are made, the descriptor reaches the renderer library once.
    EXPECT_EQ(QUtils::initPBlockDescCalls(pa->GetDesc()), 1);
    EXPECT_STREQ(pa->GetDesc()->int_name.c_str(), "SkeletonTexmap parameters");

    // The block's values (id 12: deep_radius, id 18: algorithm) travel through save and load.
    pa->SetValue(12, 0, 2.5f);
    pa->SetValue(18, 0, 0);
    ISave s;
    ASSERT_EQ(pa->Save(&s), IO_OK);
    // The loader reads what the first block wrote into the second material's block.
    ILoad l(s.Bytes());
    ASSERT_EQ(pb->Load(&l), IO_OK);
    // FinishLoad completes the load before values are read back.
    l.FinishLoad();
    EXPECT_FLOAT_EQ(pb->GetFloat(12), 2.5f);
    EXPECT_EQ(pb->GetInt(18), 0);

    // A save of the whole material carries its name, not just the block.
    ISave ms;
    a->SetName("Marble");
    ASSERT_EQ(a->Save(&ms), IO_OK);
    ILoad ml(ms.Bytes());
    ASSERT_EQ(b->Load(&ml), IO_OK);
    EXPECT_EQ(b->GetName(), TSTR("Marble"));

    // Each material is freed through DeleteThis.
    a->DeleteThis();
    b->DeleteThis();
}

} // namespace
