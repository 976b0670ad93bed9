// quonsky90.dlt in the test host: it loads, answers its exports with its two classes, hands
// each block descriptor to the renderer library once, and makes suns and skies.
#include <gtest/gtest.h>

#include "standins/host/ClassDesc.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "standins/host/LightObject.h"
#include "standins/host/NaturalLight.h"
#include "standins/host/Texmap.h"
#include "standins/qrender/ParamBlockServices.h"
#include "tests/plugins/common/TestHost.h"
#include "tests/support/TempDir.h"

namespace {

using testhost::PluginModule;

// loadFreshCopy copies the module into the temporary directory and loads that copy. If it fails,
// the test stops and reports mod.error().
TEST(SkyModule, LoadsAnswersItsExportsAndMakesSunsAndSkies) {
    qktest::TempDir dir;
    PluginModule mod;
    ASSERT_TRUE(mod.loadFreshCopy(QK_SKY_MODULE, dir.path())) << mod.error();
    EXPECT_EQ(mod.callEntry(DLL_PROCESS_ATTACH), TRUE);
    EXPECT_STREQ(mod.libDescription(), "Quon physical sky");
    EXPECT_EQ(mod.libNumberClasses(), 2);
    // Neither of these names may be exported by the module.
    EXPECT_FALSE(mod.hasExport("CanAutoDefer"));
    EXPECT_FALSE(mod.hasExport("findSceneSun"));

    ClassDesc* sunDesc = mod.libClassDesc(0);
    ClassDesc* skyDesc = mod.libClassDesc(1);
    ASSERT_NE(sunDesc, nullptr);
    ASSERT_NE(skyDesc, nullptr);
    // Index 2 lies past the two classes and must give null.
    EXPECT_EQ(mod.libClassDesc(2), nullptr);
    EXPECT_STREQ(sunDesc->ClassName(), "QuonSun");
    EXPECT_EQ(sunDesc->SuperClassID(), 48u);
    EXPECT_EQ(sunDesc->ClassID(), Class_ID(0x732c0383, 0x7d993776));
    EXPECT_STREQ(sunDesc->Category(), "Quon");
    EXPECT_STREQ(skyDesc->ClassName(), "QuonSky");
    EXPECT_EQ(skyDesc->SuperClassID(), 0xC10u);
    EXPECT_EQ(skyDesc->ClassID(), Class_ID(0x48480b4e, 0x62ff5a90));
    EXPECT_NE(sunDesc->GetInterface(NATURAL_LIGHT_CLASS_INTERFACE_ID), nullptr);

    auto* sunA = static_cast<LightObject*>(static_cast<Animatable*>(mod.createObject(0)));
    auto* sunB = static_cast<LightObject*>(static_cast<Animatable*>(mod.createObject(0)));
    auto* sky = static_cast<Texmap*>(static_cast<Animatable*>(mod.createObject(1)));
    ASSERT_NE(sunA, nullptr);
    ASSERT_NE(sunB, nullptr);
    ASSERT_NE(sky, nullptr);
    // Two suns now exist, yet each block descriptor is expected to have been initialised exactly
    // once.
    EXPECT_EQ(QUtils::initPBlockDescCalls(sunA->GetParamBlock(0)->GetDesc()), 1);
    EXPECT_EQ(QUtils::initPBlockDescCalls(sky->GetParamBlock(0)->GetDesc()), 1);

    // A sun in the scene lights the sky from its direction.
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    // Only sunB becomes a scene node, so it is the sun the sky's Update can find. sunA stays
    // outside the scene.
    INode* n = ip->CreateObjectNode(sunB);
    ASSERT_NE(n, nullptr);
    Interval valid = FOREVER;
    sky->Update(0, valid);
    ObjLightDesc* desc = sunB->CreateLightDesc(n);
    ASSERT_NE(desc, nullptr);
    // The light descriptor made for the sun node must answer this interface id.
    EXPECT_NE(desc->GetInterface(Interface_ID(0xffff, 0x12122005)), nullptr);
    desc->DeleteThis();
    ip->ResetScene();

    sunA->DeleteThis();
    sky->DeleteThis();
}

} // namespace
