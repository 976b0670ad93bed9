// maskpass90.dlv in the test host: it loads, answers its exports, exports nothing else, and
// makes matte elements whose render dialog opens the About rollout from the module's own
// dialog resource.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "standins/host/IParamBlock2.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/RenderElement.h"
#include "standins/host/Resources.h"
#include "standins/host/SaveLoad.h"
#include "tests/plugins/common/TestHost.h"
#include "tests/support/TempDir.h"

namespace {

using testhost::PluginModule;

// LibDescription returns null until the entry function has run with DLL_PROCESS_ATTACH.
TEST(MaskPassModule, DescriptionNeedsTheModuleHandle) {
    qktest::TempDir dir;
    PluginModule m;
    // Each test loads its own copy into a temporary directory, so no state carries over from
    // another test.
    ASSERT_TRUE(m.loadFreshCopy(QK_MASKPASS_MODULE, dir.path())) << m.error();
    EXPECT_EQ(m.libDescription(), nullptr) << "before the entry function ran";
    EXPECT_EQ(m.callEntry(DLL_PROCESS_ATTACH), TRUE);
    EXPECT_STREQ(m.libDescription(), "MaskPass");
}

TEST(MaskPassModule, AnswersItsExportsAndMakesElements) {
    qktest::TempDir dir;
    PluginModule m;
    ASSERT_TRUE(m.loadFreshCopy(QK_MASKPASS_MODULE, dir.path())) << m.error();
    EXPECT_EQ(m.callEntry(DLL_PROCESS_ATTACH), TRUE);
    EXPECT_EQ(m.libNumberClasses(), 1);
    EXPECT_EQ(m.libVersion(), 0x23281500u);
    // Only the five entry points checked below may be exported.
    EXPECT_FALSE(m.hasExport("CanAutoDefer"));
    ClassDesc* cd = m.libClassDesc(0);
    ASSERT_NE(cd, nullptr);
    EXPECT_STREQ(cd->ClassName(), "MaskPassElement");
    EXPECT_STREQ(cd->InternalName(), "MaskPass");
    EXPECT_EQ(cd->SuperClassID(), 0x1150u);
    EXPECT_EQ(cd->HInstance(), m.instance());
    // Indices past the single class and negative indices both give null.
    EXPECT_EQ(m.libClassDesc(1), nullptr);
    EXPECT_EQ(m.libClassDesc(-1), nullptr);

    std::string error;
    // The symbols are sorted before comparison, so their order in the binary does not matter.
    std::vector<std::string> symbols = testhost::definedDynamicSymbols(QK_MASKPASS_MODULE, &error);
    ASSERT_TRUE(error.empty()) << error;
    std::sort(symbols.begin(), symbols.end());
    const std::vector<std::string> expected = {"DllMain", "LibClassDesc", "LibDescription",
                                               "LibNumberClasses", "LibVersion"};
    EXPECT_EQ(symbols, expected);

    char text[64] = "";
    // LoadString returns the number of characters copied, so 0 means the string is missing.
    ASSERT_GT(LoadString(m.instance(), 13, text, int(sizeof text)), 0);
    EXPECT_STREQ(text, "GBuf ON");
    ASSERT_GT(LoadString(m.instance(), 14, text, int(sizeof text)), 0);
    EXPECT_STREQ(text, "GBuf ID");
    ASSERT_GT(LoadString(m.instance(), 19, text, int(sizeof text)), 0);
    EXPECT_STREQ(text, "isMATID");
    const DialogTemplate* about = FindDialogResource(m.instance(), 117);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->width, 281);
    EXPECT_EQ(about->height, 103);
    EXPECT_EQ(about->font, "MS Sans Serif");
    EXPECT_EQ(about->fontSize, 8);
    ASSERT_EQ(about->controls.size(), 1u);
    const DialogControl& c = about->controls[0];
    EXPECT_EQ(c.id, -1);
    EXPECT_EQ(c.x, 78);
    EXPECT_EQ(c.y, 13);
    EXPECT_EQ(c.w, 128);
    EXPECT_EQ(c.h, 65);
    // Five newlines mean six lines of text.
    EXPECT_EQ(std::count(c.text.begin(), c.text.end(), '\n'), 5) << "six lines";
    // rfind starting at position 0 checks that the text begins with this line.
    EXPECT_EQ(c.text.rfind("MaskPlex Renderelement\n", 0), 0u);

    // Two elements are made: a is saved and b loads its data.
    auto* a = static_cast<Animatable*>(m.createObject(0));
    auto* b = static_cast<Animatable*>(m.createObject(0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    auto* element = dynamic_cast<IRenderElement*>(a);
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(element->ElementName(), "MaskPassElement");
    EXPECT_NE(a->GetInterface(ULONG(0x42DB2D43)), nullptr);

    // The parameter block saves and loads with the scene.
    IParamBlock2* pa = a->GetParamBlock(0);
    pa->SetValue(27, 0, 1234);
    pa->SetValue(30, 0, 1);
    element->SetElementName("Hero mattes");
    ISave s;
    ASSERT_EQ(pa->Save(&s), IO_OK);
    ILoad l(s.Bytes());
    // The loader gets the saver's reference table so that references in the saved bytes resolve.
    l.SetRefTable(s.RefTable());
    ASSERT_EQ(b->GetParamBlock(0)->Load(&l), IO_OK);
    EXPECT_EQ(b->GetParamBlock(0)->GetInt(27), 1234);
    EXPECT_EQ(b->GetParamBlock(0)->GetInt(30), 1);
    EXPECT_STREQ(dynamic_cast<IRenderElement*>(b)->ElementName(), "Hero mattes");

    // The render dialog's About rollout comes from the module's dialog 117.
    IRendParams rendParams;
    // Opening the dialog creates map 0 on a's block, and DeleteThis removes it again.
    SFXParamDlg* dlg = element->CreateParamDialog(&rendParams);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->ClassID(), Class_ID(0x963a9436, 0x30d57a4a));
    EXPECT_NE(pa->GetMap(0), nullptr);
    EXPECT_EQ(pa->GetMap(0)->Instance(), m.instance());
    EXPECT_EQ(pa->GetMap(0)->Title(), "About");
    dlg->DeleteThis();
    EXPECT_EQ(pa->GetMap(0), nullptr);

    a->DeleteThis();
    b->DeleteThis();
}

} // namespace
