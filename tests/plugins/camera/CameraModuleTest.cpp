// quonphysicalcamera90.dlo in the test host: it loads, answers its exports, hands its block
// descriptor to the renderer library once, and makes cameras whose four rollouts open from
// the module's own resources and whose legacy chunk saves and loads.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standins/host/GenCamera.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/Interface.h"
#include "standins/host/SaveLoad.h"
#include "standins/qrender/ParamBlockServices.h"
#include "tests/plugins/common/TestHost.h"
#include "tests/support/TempDir.h"

namespace {

using testhost::PluginModule;

// The module's defined dynamic symbols must equal these five names in this order, with no extra
// exports.
TEST(CameraModule, ExportsExactlyItsEntryPoints) {
    std::string error;
    const std::vector<std::string> expected = {"DllMain", "LibClassDesc", "LibDescription",
                                               "LibNumberClasses", "LibVersion"};
    EXPECT_EQ(testhost::definedDynamicSymbols(QK_CAMERA_MODULE, &error), expected);
    // An empty error means the module file itself was read.
    EXPECT_EQ(error, "");
}

TEST(CameraModule, LoadsAnswersItsExportsAndMakesCameras) {
    qktest::TempDir dir;
    PluginModule cam;
    // The module is loaded from a copy placed in the temporary folder.
    ASSERT_TRUE(cam.loadFreshCopy(QK_CAMERA_MODULE, dir.path())) << cam.error();
    EXPECT_EQ(cam.callEntry(DLL_PROCESS_ATTACH), TRUE);
    EXPECT_STREQ(cam.libDescription(), "Quon SDK QuonPhysicalCamera example");
    EXPECT_EQ(cam.libNumberClasses(), 1);
    EXPECT_EQ(cam.libVersion(), 0x23281500u);
    // The optional export is asked for by name and must be absent.
    EXPECT_FALSE(cam.hasExport("CanAutoDefer"));
    ClassDesc* cd = cam.libClassDesc(0);
    ASSERT_NE(cd, nullptr);
    EXPECT_STREQ(cd->ClassName(), "QuonPhysicalCamera");
    EXPECT_STREQ(cd->InternalName(), "QuonPhysicalCamera");
    EXPECT_EQ(cd->SuperClassID(), 0x20u);
    EXPECT_EQ(cd->ClassID(), Class_ID(0x405e3fee, 0x4f6513be));
    // Index 1 is past the single class the library reports, so no descriptor comes back.
    EXPECT_EQ(cam.libClassDesc(1), nullptr);

    auto* a = static_cast<GenCamera*>(static_cast<Animatable*>(cam.createObject(0)));
    auto* b = static_cast<GenCamera*>(static_cast<Animatable*>(cam.createObject(0)));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    IParamBlock2* pa = a->GetParamBlock(0);
    ASSERT_NE(pa, nullptr);
    // Two cameras are made but the block descriptor is handed to the renderer library only once.
    EXPECT_EQ(QUtils::initPBlockDescCalls(pa->GetDesc()), 1);
    EXPECT_NE(a->GetInterface(ULONG(0x2072003)), nullptr);

    ISave s;
    ASSERT_EQ(a->Save(&s), IO_OK);
    ILoad l(s.Bytes());
    // b is loaded from the bytes a saved; FinishLoad then runs the work that follows a load.
    ASSERT_EQ(b->Load(&l), IO_OK);
    l.FinishLoad();
    EXPECT_EQ(b->GetParamBlock(0)->GetInt(36), 0) << "legacy_ISO kept: the chunk was there";

    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    a->BeginEditParams(ip, 0, nullptr);
    // The four rollouts open from the module's own dialog resources; their titles come from its
    // string table.
    ASSERT_EQ(ip->NumRollouts(), 4);
    EXPECT_EQ(ip->GetRollout(0)->Title(), "Basic parameters");
    EXPECT_EQ(ip->GetRollout(3)->Title(), "Miscellaneous");
    a->EndEditParams(ip, END_EDIT_REMOVEUI, nullptr);
    // Removing the UI closes all four rollouts.
    EXPECT_EQ(ip->NumRollouts(), 0);

    // Neither camera is held by a scene node, so both are deleted here.
    a->DeleteThis();
    b->DeleteThis();
}

} // namespace
