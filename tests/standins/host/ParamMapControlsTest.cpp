// Parameter maps' own handling of controls: drop-down lists bound to integer parameters,
// controls that start disabled, switches that enable other parameters' controls, and blocks
// shown in several rollouts.
#include <gtest/gtest.h>

#include <string>

#include "BlockFixture.h"
#include "standins/host/FakeWindow.h"
#include "standins/host/Resources.h"

namespace {

using namespace hosttest;

// Parameter ids of the block; the maps, the controls and every test below address parameters by
// these values.
enum : ParamID { c_kind = 0, c_switch = 1, c_amount = 2, c_depth = 3, c_other = 4, c_free = 5 };

// Control ids in the rollout dialogs. Each spinner takes two ids: the edit at the base id and the
// spinner at base + 1. kOtherList reuses 2000, the id of kKindList, but the two lists sit in
// different rollouts (map 0 and map 1), so each dialog has only one control with that id.
constexpr int kKindList = 2000, kSwitchBox = 2001, kAmountEdit = 2002, kDepthEdit = 2004,
              kOtherList = 2000 /* the same id in the second rollout */, kFreeEdit = 2006;

// The description is a function-local static, so every test and every block made from it share one
// descriptor. The kind list shows resource strings 11, 12 and 13, and its default of 1 selects the
// second entry. The switch enables amount and depth. Amount and free start disabled. Depth and
// other are placed in map 1 by Map(1); the tests show the other parameters in map 0.
ParamBlockDesc2& controlsDesc() {
    static ParamBlockDesc2 d(
        9, "ControlParams", 0, nullptr, P_AUTO_CONSTRUCT, 0,
        {
            ParamDef(c_kind, "kind", TYPE_INT, 0, 0).Default(1).ComboBox(kKindList, {11, 12, 13}),
            ParamDef(c_switch, "switch", TYPE_BOOL, 0, 0)
                .Default(0)
                .CheckBox(kSwitchBox)
                .EnableCtrls({c_amount, c_depth}),
            ParamDef(c_amount, "amount", TYPE_FLOAT, 0, 0)
                .Default(1.0f)
                .Spinner(EDITTYPE_FLOAT, kAmountEdit, kAmountEdit + 1, SPIN_AUTOSCALE)
                .Enabled(false),
            ParamDef(c_depth, "depth", TYPE_FLOAT, 0, 0)
                .Default(2.0f)
                .Spinner(EDITTYPE_FLOAT, kDepthEdit, kDepthEdit + 1, SPIN_AUTOSCALE)
                .Map(1),
            ParamDef(c_other, "other", TYPE_INT, 0, 0)
                .Default(0)
                .ComboBox(kOtherList, {11, 12})
                .Map(1),
            ParamDef(c_free, "free", TYPE_FLOAT, 0, 0)
                .Default(0.0f)
                .Spinner(EDITTYPE_FLOAT, kFreeEdit, kFreeEdit + 1, SPIN_AUTOSCALE)
                .Enabled(false),
        });
    return d;
}

// Records the commands the user procedure sees with the parameter's value at that moment.
struct SeeingProc : ParamMap2UserDlgProc {
    // Each entry pairs the HIWORD notification code with the kind parameter as read inside the
    // procedure. This lets a test tell whether the map stored the choice before calling the
    // procedure.
    std::vector<std::pair<int, int>> seen; // (notification, kind value)
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND, UINT msg, WPARAM wp, LPARAM) override {
        if (msg == WM_COMMAND)
            seen.emplace_back(HIWORD(wp), map->GetParamBlock()->GetInt(c_kind));
        return FALSE;
    }
    // The procedure is a fixture member, so DeleteThis must free nothing.
    void DeleteThis() override {}
};

class HostParamMapControls : public ::testing::Test {
protected:
    // Each test starts from a reset scene with a fresh owner whose reference 0 holds a new block
    // built from controlsDesc(). keep is registered as a dependent of the owner.
    void SetUp() override {
        ip->ResetScene();
        owner = new BlockOwner;
        keep.Watch(owner);
        owner->ReplaceReference(0, CreateParameterBlock2(&controlsDesc(), owner));
    }
    // Every map opened through open() is destroyed here before the scene is reset again.
    void TearDown() override {
        for (IParamMap2* m : maps)
            DestroyCPParamMap2(m);
        ip->ResetScene();
    }
    // Opens a rollout for map id `id` with dialog template 400 + id, so 400 for map 0 and 401 for
    // map 1. The map is recorded so TearDown can destroy it.
    IParamMap2* open(MapID id, ParamMap2UserDlgProc* proc = nullptr) {
        maps.push_back(
            CreateCPParamMap2(id, pb(), ip, module, 400 + id, "Controls", 0, proc, nullptr, 0));
        return maps.back();
    }
    IParamBlock2* pb() const { return owner->pblock; }
    // The buffer starts empty, so a refused request (for example an index past the entries)
    // returns "".
    static std::string entry(HWND combo, int i) {
        char text[64] = "";
        SendMessage(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        return text;
    }

    Interface* ip = GetCOREInterface();
    // A made-up module handle. resources registers strings 11 to 13 under this handle, and the
    // combo boxes take their entry texts from there.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(0x5400);
    ModuleResources resources{module, {{11, "Still"}, {12, "Movie"}, {13, "Video"}}, {}};
    BlockOwner* owner = nullptr;
    RecordingDependent keep;
    SeeingProc proc;
    std::vector<IParamMap2*> maps;
};

TEST_F(HostParamMapControls, ComboBoxOpensWithItsEntriesAndTheValueChosen) {
    IParamMap2* map = open(0);
    HWND combo = GetDlgItem(map->GetHWnd(), kKindList);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->kind, DialogControlKind::ComboBox);
    // Three entries, one per string id given to ComboBox.
    ASSERT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(entry(combo, 0), "Still");
    EXPECT_EQ(entry(combo, 2), "Video");
    // Entry 1 is "Movie", 5 characters. Index 3 is past the three entries, so it gives CB_ERR.
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 1, 0), 5);
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 3, 0), CB_ERR);
    // The parameter's default of 1 selects index 1.
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
}

TEST_F(HostParamMapControls, ChoosingAnEntrySetsTheParameterBeforeTheUserProcedure) {
    IParamMap2* map = open(0, &proc);
    ip->SetTime(320, FALSE);
    // The entry index is stored directly as the integer value: choosing 2 sets kind to 2.
    for (int choice : {2, 0, 1}) {
        ChooseComboItem(map->GetHWnd(), kKindList, choice);
        EXPECT_EQ(pb()->GetInt(c_kind), choice);
    }
    // The procedure saw 2, 0 and 1, the values just chosen, so the block was updated before the
    // procedure ran.
    EXPECT_EQ(proc.seen, (std::vector<std::pair<int, int>>{
                             {CBN_SELCHANGE, 2}, {CBN_SELCHANGE, 0}, {CBN_SELCHANGE, 1}}));
    // Only a choice changes the parameter; a disabled list takes none.
    map->Command(320, kKindList, BN_CLICKED);
    // Still 1, the last choice, because BN_CLICKED is not a selection change.
    EXPECT_EQ(pb()->GetInt(c_kind), 1);
    map->Enable(c_kind, FALSE);
    ChooseComboItem(map->GetHWnd(), kKindList, 2);
    EXPECT_EQ(pb()->GetInt(c_kind), 1);
}

TEST_F(HostParamMapControls, InvalidatingShowsTheValueAgain) {
    IParamMap2* map = open(0);
    pb()->SetValue(c_kind, 0, 2);
    HWND combo = GetDlgItem(map->GetHWnd(), kKindList);
    // SetValue alone leaves the control showing the old selection.
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1) << "not redrawn yet";
    map->Invalidate(c_kind);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    pb()->SetValue(c_kind, 0, 7); // past the entries: nothing chosen
    // With no argument, Invalidate refreshes every parameter's control.
    map->Invalidate();
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), -1);
}

TEST_F(HostParamMapControls, SwitchEnablesItsParametersControls) {
    IParamMap2* map = open(0);
    HWND dlg = map->GetHWnd();
    // Off when the rollout opens: the controlled spinner is disabled, and so is the one that
    // starts disabled.
    EXPECT_FALSE(map->IsEnabled(c_amount));
    // kAmountEdit + 1 is the spinner part of the amount control.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kAmountEdit + 1)));
    EXPECT_FALSE(map->IsEnabled(c_free));
    EXPECT_TRUE(map->IsEnabled(c_kind));

    // Command with only the check box id toggles the switch from 0 to 1, which enables amount and
    // depth.
    map->Command(0, kSwitchBox);
    EXPECT_EQ(pb()->GetInt(c_switch), 1);
    EXPECT_TRUE(map->IsEnabled(c_amount));
    // The edit part of the spinner is enabled along with the parameter.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, kAmountEdit)));
    EXPECT_FALSE(map->IsEnabled(c_free)) << "not one of the switch's";

    // Set by other means, the rule follows when the parameter is invalidated.
    pb()->SetValue(c_switch, 0, 0);
    // The enable rule is applied again only when the switch parameter is invalidated.
    map->Invalidate(c_switch);
    EXPECT_FALSE(map->IsEnabled(c_amount));

    // A rollout opened with the switch on starts with the controls enabled.
    pb()->SetValue(c_switch, 0, 1);
    // A second map 0 rollout. It goes into maps and is destroyed in TearDown with the first.
    IParamMap2* again = open(0);
    EXPECT_TRUE(again->IsEnabled(c_amount));
}

TEST_F(HostParamMapControls, EachRolloutShowsItsOwnParameters) {
    IParamMap2* first = open(0);
    IParamMap2* second = open(1);
    // Depth belongs to map 1, so map 0's dialog has no depth edit, and map 1's dialog has no
    // amount edit.
    EXPECT_EQ(GetDlgItem(first->GetHWnd(), kDepthEdit), nullptr);
    EXPECT_NE(GetDlgItem(second->GetHWnd(), kDepthEdit), nullptr);
    EXPECT_EQ(GetDlgItem(second->GetHWnd(), kAmountEdit), nullptr);
    // The second rollout's list of the same id holds its own parameter's entries.
    HWND other = GetDlgItem(second->GetHWnd(), kOtherList);
    EXPECT_EQ(SendMessage(other, CB_GETCOUNT, 0, 0), 2);
    ChooseComboItem(second->GetHWnd(), kOtherList, 1);
    // The list with id 2000 in the second rollout is bound to other, so only other changes and
    // kind keeps its default of 1.
    EXPECT_EQ(pb()->GetInt(c_other), 1);
    EXPECT_EQ(pb()->GetInt(c_kind), 1);
    // The switch in the first rollout enables the depth spinner of the second.
    EXPECT_FALSE(second->IsEnabled(c_depth));
    first->Command(0, kSwitchBox);
    // The switch is stored by the first map, but the second map updates its depth control only
    // when told the switch changed.
    second->Invalidate(c_switch);
    EXPECT_TRUE(second->IsEnabled(c_depth));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(second->GetHWnd(), kDepthEdit)));
}

TEST(HostComboBox, MessagesToTheControl) {
    HWND dlg = CreateFakeDialog(nullptr, nullptr);
    HWND combo = AddFakeControl(dlg, 5, DialogControlKind::ComboBox, "");
    // CB_ADDSTRING returns the index of the new entry: 0, then 1.
    EXPECT_EQ(SendDlgItemMessage(dlg, 5, CB_ADDSTRING, 0, LPARAM("a")), 0);
    EXPECT_EQ(SendDlgItemMessage(dlg, 5, CB_ADDSTRING, 0, LPARAM("bc")), 1);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    // An index past the two entries returns CB_ERR and also clears the selection to -1.
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 2, 0), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), -1);
    char text[8] = "x";
    // A failed CB_GETLBTEXT leaves the caller's buffer untouched.
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 5, LPARAM(text)), CB_ERR);
    EXPECT_STREQ(text, "x");
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 0);
    DestroyFakeDialog(dlg);
}

} // namespace
