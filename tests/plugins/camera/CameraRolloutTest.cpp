// The camera's rollouts as a user works them: the drop-down lists (camera type, distortion
// type, white-balance preset) with their entries, the enabling rules that follow the chosen
// type, the presets' colours, and the switches that enable their parameters' controls.
#include <gtest/gtest.h>

#include <string>

#include "plugins/camera/CameraClassDesc.h"
#include "plugins/camera/CameraResources.h"
#include "plugins/camera/QuonCameraObject.h"
#include "standins/host/FakeWindow.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/Interface.h"
#include "tests/plugins/camera/CameraLibraryEntry.h"

namespace {

namespace Q = QUtils;

// Control ids of the three drop-down lists in the basic rollout; the bokeh rollout uses 1055 and
// 1059 for its own edit controls, so each lookup must go through the right rollout's window.
constexpr int kDistortionList = 1055, kTypeList = 1034, kPresetList = 1059;

class CameraRolloutTest : public ::testing::Test {
protected:
    // Each test gets a fresh camera: the library is entered and the scene reset before Create, and
    // BeginEditParams builds the rollouts so that rollout(i)->GetHWnd() is valid from a test's
    // first line.
    void SetUp() override {
        enterCameraLibrary();
        ip()->ResetScene();
        camera_ = static_cast<QuonCamera*>(static_cast<ReferenceMaker*>(GetCameraDesc()->Create()));
        camera_->BeginEditParams(ip(), 0, nullptr);
    }
    void TearDown() override {
        // The UI is removed while the camera still exists, and only then is the camera deleted and
        // the scene reset, so nothing carries into the next test.
        camera_->EndEditParams(ip(), END_EDIT_REMOVEUI, nullptr);
        camera_->DeleteThis();
        ip()->ResetScene();
    }
    Interface* ip() { return GetCOREInterface(); }
    IParamBlock2* pb() { return camera_->GetParamBlock(0); }
    HWND basic() { return camera_->rollout(0)->GetHWnd(); }
    // Reads the item count, then each item's text in index order; a count of zero or less yields
    // an empty vector.
    static std::vector<std::string> entries(HWND combo) {
        std::vector<std::string> out;
        const auto n = int(SendMessage(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[64] = "";
            SendMessage(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            out.emplace_back(text);
        }
        return out;
    }
    // Searches the basic rollout only; controls of the other rollouts are checked through their
    // own windows.
    bool enabled(int control) { return IsWindowEnabled(GetDlgItem(basic(), control)) != 0; }
    QuonCamera* camera_ = nullptr;
};

TEST_F(CameraRolloutTest, DropDownListsHoldTheirEntriesAndTheValues) {
    using V = std::vector<std::string>;
    EXPECT_EQ(entries(GetDlgItem(basic(), kDistortionList)), (V{"Quadratic", "Cubic"}));
    EXPECT_EQ(entries(GetDlgItem(basic(), kTypeList)), (V{"Still cam", "Movie cam", "Video cam"}));
    EXPECT_EQ(entries(GetDlgItem(basic(), kPresetList)), (V{"Custom", "Neutral", "Daylight"}));
    // Every list starts on index 0, which is "Still cam" for the type list and "Custom" for the
    // preset list.
    for (int list : {kDistortionList, kTypeList, kPresetList})
        EXPECT_EQ(SendDlgItemMessage(basic(), list, CB_GETCURSEL, 0, 0), 0) << list;
    // The chosen index is stored as the parameter value: index 1, "Cubic", stores 1.
    ChooseComboItem(basic(), kDistortionList, 1);
    EXPECT_EQ(pb()->GetInt(Q::kCameraDistortionType), 1);
    // The bokeh rollout's controls of the same ids are its own spinners, not the lists.
    HWND bokeh = camera_->rollout(1)->GetHWnd();
    EXPECT_EQ(GetDlgItem(bokeh, kDistortionList)->kind, DialogControlKind::Edit);
    EXPECT_EQ(GetDlgItem(bokeh, kPresetList)->kind, DialogControlKind::Edit);
}

TEST_F(CameraRolloutTest, ChoosingACameraTypeEnablesItsShutterControls) {
    struct Case {
        int type;
        bool speed, angle, offset, latency;
    } cases[] = {
        {Q::kStillCamera, true, false, false, false},
        {Q::kMovieCamera, false, true, true, false},
        {Q::kVideoCamera, false, false, false, true},
    };
    IParamMap2* map = camera_->rollout(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The type constant doubles as the list index, so the list order must match the constants
        // for the stored type to equal c.type.
        ChooseComboItem(basic(), kTypeList, c.type);
        EXPECT_EQ(pb()->GetInt(Q::kCameraType), c.type);
        // Each shutter parameter is checked three ways, through the param map, its control's
        // window and its label, and all three must follow the same flag.
        EXPECT_EQ(map->IsEnabled(Q::kCameraShutterSpeed) != 0, c.speed);
        EXPECT_EQ(enabled(1035), c.speed);
        EXPECT_EQ(enabled(camera::kShutterSpeedLabel), c.speed);
        EXPECT_EQ(map->IsEnabled(Q::kCameraShutterAngle) != 0, c.angle);
        EXPECT_EQ(enabled(1038), c.angle);
        EXPECT_EQ(enabled(camera::kShutterAngleLabel), c.angle);
        EXPECT_EQ(map->IsEnabled(Q::kCameraShutterOffset) != 0, c.offset);
        EXPECT_EQ(enabled(1047), c.offset);
        EXPECT_EQ(enabled(camera::kShutterOffsetLabel), c.offset);
        EXPECT_EQ(map->IsEnabled(Q::kCameraLatency) != 0, c.latency);
        EXPECT_EQ(enabled(1041), c.latency);
        EXPECT_EQ(enabled(camera::kLatencyLabel), c.latency);
        // The rest of the rollout does not depend on the type.
        EXPECT_TRUE(enabled(1044));
        EXPECT_TRUE(enabled(kTypeList));
    }
}

TEST_F(CameraRolloutTest, ChoosingAWhiteBalancePresetSetsItsColour) {
    // Start from a custom colour, so that every preset's effect shows.
    pb()->SetValue(Q::kCameraWhiteBalance, 0, Color(0.2f, 0.3f, 0.4f));
    struct Case {
        int preset;
        Color colour;
    } cases[] = {
        {2, Color(0.75f, 0.8863636f, 1.0f)},
        {1, Color(1.0f, 1.0f, 1.0f)},
        {0, Color(1.0f, 1.0f, 1.0f)}, // "Custom" keeps the colour it finds
    };
    // The cases run in order, and the Custom case expects white only because the Neutral case just
    // before it set that colour.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        ChooseComboItem(basic(), kPresetList, c.preset);
        EXPECT_EQ(pb()->GetInt(Q::kCameraWhiteBalancePreset), c.preset);
        const Color wb = pb()->GetColor(Q::kCameraWhiteBalance);
        EXPECT_FLOAT_EQ(wb.r, c.colour.r);
        EXPECT_FLOAT_EQ(wb.g, c.colour.g);
        EXPECT_FLOAT_EQ(wb.b, c.colour.b);
    }
    // Editing the colour afterwards makes the preset "Custom", and the list shows it.
    ChooseComboItem(basic(), kPresetList, 2);
    // The colour is set through the block, not the list, yet both the preset parameter and the
    // list's selection fall back to 0.
    pb()->SetValue(Q::kCameraWhiteBalance, 0, Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(pb()->GetInt(Q::kCameraWhiteBalancePreset), 0);
    EXPECT_EQ(SendDlgItemMessage(basic(), kPresetList, CB_GETCURSEL, 0, 0), 0);
}

// Each switch is toggled with Command on its own rollout's map, and the controls it enables are
// looked up in that map's window.
TEST_F(CameraRolloutTest, SwitchesEnableTheirParametersInTheirOwnRollouts) {
    IParamMap2* bokeh = camera_->rollout(1);
    IParamMap2* misc = camera_->rollout(3);
    EXPECT_FALSE(enabled(1026)) << "focus distance waits for specify focus";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(bokeh->GetHWnd(), 1055)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(misc->GetHWnd(), 1081)));
    // Command(0, id) acts as a click on the switch with that id; 1024 sets the specify-focus
    // parameter to 1.
    camera_->rollout(0)->Command(0, 1024);
    bokeh->Command(0, 1057);
    misc->Command(0, 1079);
    EXPECT_EQ(pb()->GetInt(Q::kCameraSpecifyFocus), 1);
    EXPECT_TRUE(enabled(1026));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(bokeh->GetHWnd(), 1055)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(misc->GetHWnd(), 1081)));
    // One switch can enable several controls: 1079 enables both 1081 and 1084.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(misc->GetHWnd(), 1084)));
    // Switched off from elsewhere (a script), the rollouts follow.
    pb()->SetValue(Q::kCameraUseBlades, 0, 0);
    // The bokeh control that command 1057 enabled goes off again once the blade parameter is
    // cleared.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(bokeh->GetHWnd(), 1055)));
    EXPECT_TRUE(enabled(1055)) << "the basic rollout's 1055 is the distortion list";
}

} // namespace
