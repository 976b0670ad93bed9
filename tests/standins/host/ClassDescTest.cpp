// Class descriptors, automatic blocks and rollouts, parameter maps, module resources.
#include <gtest/gtest.h>

#include <cstring>

#include "BlockFixture.h"
#include "standins/host/Controls.h"
#include "standins/host/FakeWindow.h"
#include "standins/host/Resources.h"

namespace {

using namespace hosttest;

// A user dialog procedure that records what it is sent.
struct RecordingProc : ParamMap2UserDlgProc {
    // The control is taken from the low word of wParam, and only for WM_COMMAND; other messages
    // record 0.
    struct Call {
        TimeValue t;
        UINT msg;
        int control;
    };
    std::vector<Call> calls;
    int deletes = 0;
    INT_PTR DlgProc(TimeValue t, IParamMap2*, HWND, UINT msg, WPARAM wp, LPARAM) override {
        calls.push_back({t, msg, msg == WM_COMMAND ? int(LOWORD(wp)) : 0});
        return FALSE;
    }
    // Only counts, because userProc is a global object that must never be freed. The editing test
    // expects exactly one call when the map closes.
    void DeleteThis() override { ++deletes; }
};

// Shared by every fixture test. SetUp reassigns it after registering, so the registered pointer
// stays valid while its record is emptied.
RecordingProc userProc;

// The dialog resource of the test rollout, with a label that starts disabled.
DialogTemplate rollout() {
    DialogTemplate t;
    t.width = 108;
    t.height = 60;
    t.font = "MS Sans Serif";
    t.fontSize = 8;
    t.controls = {{1000, DialogControlKind::Edit, "", false},
                  {1100, DialogControlKind::Static, "Label:", true},
                  {1101, DialogControlKind::Button, "Press", false}};
    return t;
}

class HostClassDesc : public ::testing::Test {
protected:
    // The scene reset comes first so rollouts left open elsewhere are closed. The descriptor gets
    // the module handle so it can find the dialog and title strings.
    void SetUp() override {
        ip->ResetScene();
        ownerDesc().hInstance = module;
        ownerDesc().SetUserDlgProc(&ownerBlockDesc(), &userProc);
        userProc = RecordingProc();
    }
    // Undoing the registration and the module handle keeps later tests from reaching this
    // fixture's procedure or resources.
    void TearDown() override {
        ip->ResetScene();
        ownerDesc().SetUserDlgProc(&ownerBlockDesc(), nullptr);
        ownerDesc().hInstance = nullptr;
    }
    Interface* ip = GetCOREInterface();
    HINSTANCE module = reinterpret_cast<HINSTANCE>(0x5000);
    // Pairs string 1 with the block's title and dialog 300 with its rollout, matching the block
    // descriptor's rollout spec; the table exists for as long as the fixture.
    ModuleResources resources{module, {{1, "Test rollout"}, {2, "Second"}}, {{300, rollout()}}};
};

// Lookups by index, ID and name all agree, and an out-of-range index, unknown ID or unknown name
// gives null.
TEST_F(HostClassDesc, DescriptorsKnowTheirBlockDescriptors) {
    OwnerDesc& d = ownerDesc();
    EXPECT_EQ(d.NumParamBlockDescs(), 1);
    EXPECT_EQ(d.GetParamBlockDesc(0), &ownerBlockDesc());
    EXPECT_EQ(d.GetParamBlockDesc(1), nullptr);
    EXPECT_EQ(d.GetParamBlockDescByID(7), &ownerBlockDesc());
    EXPECT_EQ(d.GetParamBlockDescByID(8), nullptr);
    EXPECT_EQ(d.GetParamBlockDescByName("TestParams"), &ownerBlockDesc());
    EXPECT_EQ(d.GetParamBlockDescByName("other"), nullptr);
    d.AddParamBlockDesc(&ownerBlockDesc()); // registering twice changes nothing
    EXPECT_EQ(d.NumParamBlockDescs(), 1);
}

TEST_F(HostClassDesc, CreateMakesTheAutomaticBlocks) {
    OwnedBlock ob;
    ASSERT_NE(ob.pb(), nullptr);
    EXPECT_EQ(ob.pb()->GetDesc(), &ownerBlockDesc());
    EXPECT_EQ(ob.owner->GetReference(0), ob.pb());
    EXPECT_EQ(ob.pb()->GetOwner(), ob.owner);
}

// The user procedure gets WM_INITDIALOG with the interface's current time, 480. The title comes
// from string 1. A second BeginEditParams while the map is open reuses it. EndEditParams removes
// the rollout, clears the block's map and calls DeleteThis once.
TEST_F(HostClassDesc, EditingOpensAMapFromTheModulesDialogResource) {
    OwnedBlock ob;
    ip->SetTime(480, FALSE);
    ownerDesc().BeginEditParams(ip, ob.owner, BEGIN_EDIT_CREATE, nullptr);
    IParamMap2* map = ownerDesc().GetParamMap(&ownerBlockDesc());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(ip->NumRollouts(), 1);
    EXPECT_EQ(ip->GetRollout(0), map);
    EXPECT_EQ(ob.pb()->GetMap(), map);
    EXPECT_EQ(map->Title(), "Test rollout");
    EXPECT_EQ(map->Instance(), module);
    ASSERT_EQ(userProc.calls.size(), 1u);
    EXPECT_EQ(userProc.calls[0].msg, UINT(WM_INITDIALOG));
    EXPECT_EQ(userProc.calls[0].t, 480);
    // The dialog holds the resource's controls (as they start) and the parameters' controls.
    HWND dlg = map->GetHWnd();
    EXPECT_NE(GetDlgItem(dlg, 1101), nullptr);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1100)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 1000)));
    EXPECT_NE(GetDlgItem(dlg, 1005), nullptr); // map button from the descriptor
    EXPECT_EQ(GetDlgItem(dlg, 4242), nullptr);
    // Opening again while open does not open a second map.
    ownerDesc().BeginEditParams(ip, ob.owner, 0, nullptr);
    EXPECT_EQ(ip->NumRollouts(), 1);

    ownerDesc().EndEditParams(ip, ob.owner, END_EDIT_REMOVEUI, nullptr);
    EXPECT_EQ(ip->NumRollouts(), 0);
    EXPECT_EQ(ob.pb()->GetMap(), nullptr);
    EXPECT_EQ(userProc.deletes, 1);
}

// Disabling p_size greys both of its spinner controls, 1002 and 1003. EnableCount counts Enable
// calls, not parameters. InvalidateUI with no arguments is recorded as -1.
TEST_F(HostClassDesc, MapsRecordEnablingAndInvalidation) {
    OwnedBlock ob;
    ownerDesc().BeginEditParams(ip, ob.owner, 0, nullptr);
    IParamMap2* map = ob.pb()->GetMap();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->IsEnabled(p_size));
    map->Enable(p_size, FALSE);
    EXPECT_FALSE(map->IsEnabled(p_size));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(map->GetHWnd(), 1002)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(map->GetHWnd(), 1003)));
    map->Enable(p_size, TRUE);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(map->GetHWnd(), 1003)));
    EXPECT_EQ(map->EnableCount(), 2);
    ownerDesc().InvalidateUI(&ownerBlockDesc(), p_count);
    ownerDesc().InvalidateUI();
    EXPECT_EQ(map->Invalidations(), (std::vector<ParamID>{p_count, -1}));
    map->ClearRecord();
    EXPECT_TRUE(map->Invalidations().empty());
}

// Check box 1004 flips p_on from its default 1 to 0. Radio 1202 is the third button, so p_choice
// becomes index 2. The user procedure hears WM_INITDIALOG plus all three commands, four calls,
// after the parameter controls have acted.
TEST_F(HostClassDesc, CommandsReachTheUserProcedureAfterTheParameterControls) {
    OwnedBlock ob;
    ownerDesc().BeginEditParams(ip, ob.owner, 0, nullptr);
    IParamMap2* map = ob.pb()->GetMap();
    ip->SetTime(160, FALSE);
    map->Command(160, 1004); // the check box of p_on
    EXPECT_EQ(ob.pb()->GetInt(p_on), 0);
    map->Command(160, 1202); // third radio button of p_choice
    EXPECT_EQ(ob.pb()->GetInt(p_choice), 2);
    map->Command(160, 1101); // a plain button: only the procedure hears of it
    ASSERT_EQ(userProc.calls.size(), 4u);
    EXPECT_EQ(userProc.calls[3].msg, UINT(WM_COMMAND));
    EXPECT_EQ(userProc.calls[3].control, 1101);
    EXPECT_EQ(userProc.calls[3].t, 160);
    // A disabled parameter control does nothing to the block.
    map->Enable(p_on, FALSE);
    // Had the disabled check box still worked, p_on would have flipped back to 1.
    map->Command(160, 1004);
    EXPECT_EQ(ob.pb()->GetInt(p_on), 0);
    // Messages sent to the window reach the procedure too.
    SendMessage(map->GetHWnd(), WM_COMMAND, MAKEWPARAM(1101, BN_CLICKED), 0);
    EXPECT_EQ(userProc.calls.back().control, 1101);
}

// Reset brings p_count back to its descriptor default of 3 after it was set to 9.
TEST_F(HostClassDesc, ResetThroughTheDescriptor) {
    OwnedBlock ob;
    ob.pb()->SetValue(p_count, 0, 9);
    ownerDesc().Reset(ob.owner);
    EXPECT_EQ(ob.pb()->GetInt(p_count), 3);
}

TEST_F(HostClassDesc, ResetSceneClosesOpenRollouts) {
    OwnedBlock ob;
    ownerDesc().BeginEditParams(ip, ob.owner, 0, nullptr);
    ip->ResetScene();
    EXPECT_EQ(ip->NumRollouts(), 0);
    EXPECT_EQ(ob.pb()->GetMap(), nullptr);
}

// The map is built from a template in memory instead of a module resource, and the category and
// title are taken as given. The material-editor map fills the block's map slot 1. Destroying both
// leaves no rollouts.
TEST_F(HostClassDesc, TemplateRolloutsAreListedWithTheInterface) {
    OwnedBlock ob;
    DialogTemplate t = rollout();
    IParamMap2* m =
        CreateCPParamMap2(0, ob.pb(), ip, module, &t, "Generated", 0, &userProc, nullptr, 4000);
    EXPECT_EQ(m->Category(), 4000);
    EXPECT_EQ(m->Title(), "Generated");
    EXPECT_EQ(ip->NumRollouts(), 1);
    EXPECT_EQ(userProc.calls.size(), 1u);
    IMtlParams medit;
    IParamMap2* m2 = CreateMParamMap2(1, ob.pb(), &medit, module, nullptr, nullptr, nullptr, &t,
                                      "Material", 0, nullptr, nullptr, 4000);
    EXPECT_EQ(ob.pb()->GetMap(1), m2);
    DestroyMParamMap2(m2);
    DestroyCPParamMap2(m);
    EXPECT_EQ(ip->NumRollouts(), 0);
}

// Registration must not depend on whether the class descriptor is constructed before its
// block descriptors: here the block descriptor comes first in the file.
class LateDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return nullptr; }
    const MCHAR* ClassName() override { return "Late"; }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(1, 2); }
    const MCHAR* Category() override { return ""; }
};
// The extern declaration lets earlyBlock take lateDesc's address first. Objects in one file are
// built in order, so earlyBlock registers itself before lateDesc's constructor runs, and that
// constructor must keep the entry.
extern LateDesc lateDesc;
ParamBlockDesc2 earlyBlock(0, "early", 0, &lateDesc, P_AUTO_CONSTRUCT, 0,
                           {ParamDef(0, "x", TYPE_FLOAT, 0, 0)});
LateDesc lateDesc;

TEST(HostClassDescOrder, BlockDescriptorsMayBeBuiltBeforeTheirClassDescriptor) {
    EXPECT_EQ(lateDesc.NumParamBlockDescs(), 1);
    EXPECT_EQ(lateDesc.GetParamBlockDesc(0), &earlyBlock);
}

// LoadString returns the characters copied, not counting the NUL. The string is 20 characters
// long; a 4-byte buffer gets 3 characters plus the NUL. A size of 0 copies nothing. A missing
// string or an unknown or null module gives 0, and for the missing string the buffer is left
// empty.
TEST(HostModuleResources, StringsLoadLikeTheSystemCall) {
    HINSTANCE h = reinterpret_cast<HINSTANCE>(0x7000);
    ModuleResources res(h, {{1, "Fur plug-in for Quon"}, {5, ""}});
    char buf[64];
    EXPECT_EQ(LoadString(h, 1, buf, sizeof buf), 20);
    EXPECT_STREQ(buf, "Fur plug-in for Quon");
    EXPECT_EQ(LoadString(h, 1, buf, 4), 3); // cut to the buffer, NUL kept
    EXPECT_STREQ(buf, "Fur");
    EXPECT_EQ(LoadString(h, 1, buf, 0), 0);
    EXPECT_EQ(LoadString(h, 2, buf, sizeof buf), 0); // no such string
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(LoadString(nullptr, 1, buf, sizeof buf), 0); // no module handle yet
    EXPECT_EQ(LoadString(reinterpret_cast<HINSTANCE>(0x7001), 1, buf, sizeof buf), 0);
    EXPECT_EQ(FindDialogResource(h, 101), nullptr);
}

// Built without a handle, so the table takes the handle of whichever module holds the object.
ModuleResources staticResources({{9, "from this module"}});

TEST(HostModuleResources, AStaticTableBelongsToTheModuleHoldingIt) {
    // The handle of the library that defines ModuleHandleOf, which must differ from the test
    // program's.
    HINSTANCE self = ModuleHandleOf(reinterpret_cast<const void*>(&ModuleHandleOf));
    HINSTANCE test = ModuleHandleOf(&staticResources);
    ASSERT_NE(test, nullptr);
    EXPECT_NE(test, self); // the test program, not the host library
    EXPECT_EQ(staticResources.Module(), test);
    char buf[32];
    // "from this module" is 16 characters, found through the handle of the test program.
    EXPECT_EQ(LoadString(test, 9, buf, sizeof buf), 16);
    EXPECT_EQ(ModuleHandleOf(nullptr), nullptr);
}

TEST(HostControls, InitialisationsAreCounted) {
    // The counters are static and outlive each test, so they are cleared before counting. Custom
    // controls are counted once and common controls twice, and the last instance given is kept.
    ControlsRecord::Clear();
    HINSTANCE h = reinterpret_cast<HINSTANCE>(0x1234);
    InitCustomControls(h);
    InitCommonControls();
    InitCommonControls();
    EXPECT_EQ(ControlsRecord::CustomControlsInits(), 1);
    EXPECT_EQ(ControlsRecord::CommonControlsInits(), 2);
    EXPECT_EQ(ControlsRecord::LastCustomControlsInstance(), h);
}

} // namespace
