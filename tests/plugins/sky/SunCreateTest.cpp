// Creating suns with the mouse through the creation mode.
#include <gtest/gtest.h>

#include "plugins/sky/QuonSun.h"
#include "plugins/sky/SkyClassDescs.h"
#include "plugins/sky/SunCreateMode.h"
#include "standins/host/CreationAids.h"
#include "standins/host/Environment.h"
#include "standins/host/Hold.h"
#include "standins/host/INode.h"
#include "standins/host/Interface.h"
#include "standins/host/MacroRecorder.h"
#include "standins/host/MessageBox.h"
#include "standins/host/NodeTarget.h"
#include "standins/host/Texmap.h"
#include "standins/host/ViewExp.h"
#include "tests/plugins/common/TargetedCreateFixture.h"

namespace {

// Plugs the sun creation mode into the shared targeted-creation checks. The fixture calls mode(),
// desc() and answerFinishing() to reach this mode, its class, and the answer to the question asked
// when creation finishes.
class SunCreateTest : public TargetedCreateFixture<QuonSunCreateMode> {
protected:
    void SetUp() override {
        TargetedCreateFixture::SetUp();
        // Scripted answers and shown boxes are cleared and the environment slot is emptied, so a
        // box or sky left by an earlier test cannot satisfy this test's checks.
        MessageBoxScript::Clear();
        SetEnvironmentMap(nullptr);
    }
    void TearDown() override {
        TargetedCreateFixture::TearDown();
        // Deletes any sky that the accepting path put into the environment slot, before emptying
        // the slot and turning its use off.
        if (Texmap* env = GetEnvironmentMap())
            env->DeleteThis();
        SetEnvironmentMap(nullptr);
        SetUseEnvironmentMap(FALSE);
        MessageBoxScript::Clear();
    }
    QuonSunCreateMode& mode() override { return theQuonSunCreateMode(); }
    ClassDesc* desc() override { return GetQuonSunDesc(); }
    // Declining keeps the shared checks from adding a sky to the environment.
    void answerFinishing() override { MessageBoxScript::Answer(IDNO); }
};

TEST_F(SunCreateTest, StartingCreationPushesTheModeWithAWaitingSun) {
    expectStartingPushesTheModeWithAWaitingObject(1);
}

TEST_F(SunCreateTest, AClickWithoutDraggingCreatesNothing) {
    expectAClickWithoutDraggingCreatesNothing(1);
    EXPECT_TRUE(MessageBoxScript::Shown().empty());
}

TEST_F(SunCreateTest, PressDragReleasePlacesSunAndTargetAsOneUndoEntry) {
    ip()->StartCreating(GetQuonSunDesc());
    QuonSun* sun = mode().sunObject();
    // Switching the light off first lets the later check show that placing the sun turns it back
    // on.
    sun->SetUseLight(0);
    // click returns 1 while creation goes on, and 0 once it ends or is cancelled.
    ASSERT_EQ(click(MOUSE_POINT, 0, 100, 100), 1);
    INode* sunNode = mode().sunNode();
    INode* target = mode().targetNode();
    ASSERT_NE(sunNode, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(sunNode->GetObjectRef(), sun);
    EXPECT_EQ(GetNodeTarget(sunNode), target);
    EXPECT_EQ(std::string(target->GetName()), std::string(sunNode->GetName()) + ".Target");
    EXPECT_EQ(sun->GetUseLight(), TRUE);
    // During the drag both the sun and its target are selected; after release only the sun is.
    EXPECT_EQ(ip()->GetSelNodeCount(), 2);
    const Point3 c = GetUIColor(COLOR_LIGHT_OBJ);
    EXPECT_EQ(sunNode->GetWireColor(),
              RGB(BYTE(c.x * 255.0f), BYTE(c.y * 255.0f), BYTE(c.z * 255.0f)));

    EXPECT_EQ(click(MOUSE_MOVE, 1, 140, 100), 1);
    // The answer must be scripted before the release, because the question is asked while the
    // release is handled.
    MessageBoxScript::Answer(IDNO);
    EXPECT_EQ(click(MOUSE_POINT, 1, 160, 100), 0);
    ASSERT_EQ(MessageBoxScript::Shown().size(), 1u);
    EXPECT_EQ(MessageBoxScript::Shown()[0].text,
              "Would you like to automatically add a QuonSky environment map?");
    EXPECT_EQ(MessageBoxScript::Shown()[0].caption, "Quon Sun");
    EXPECT_EQ(GetEnvironmentMap(), nullptr) << "declined: the slot stays as it was";
    // Press, drag and release together leave a single undo entry.
    ASSERT_EQ(theHold.Entries().size(), 1u);
    EXPECT_EQ(theHold.Entries()[0], "Create QuonSun");
    EXPECT_EQ(ip()->GetSelNodeCount(), 1);
    EXPECT_EQ(ip()->GetSelNode(0), sunNode);
    EXPECT_EQ(sceneNodes(), 2);
    // The target moved away from the sun.
    EXPECT_GT(Length(target->GetObjectTM(0).GetTrans() - sunNode->GetObjectTM(0).GetTrans()), 0.0f);
}

TEST_F(SunCreateTest, AcceptingTheQuestionPutsASkyIntoTheEnvironment) {
    ip()->StartCreating(GetQuonSunDesc());
    click(MOUSE_POINT, 0, 100, 100);
    MessageBoxScript::Answer(IDYES);
    click(MOUSE_POINT, 1, 160, 100);
    ASSERT_NE(GetEnvironmentMap(), nullptr);
    EXPECT_EQ(GetEnvironmentMap()->ClassID(), GetQuonSkyDesc()->ClassID());
    EXPECT_EQ(GetUseEnvironmentMap(), TRUE);
}

TEST_F(SunCreateTest, AbortAndRightClickUndoWhatWasMade) {
    ip()->StartCreating(GetQuonSunDesc());
    click(MOUSE_POINT, 0, 100, 100);
    // Aborting removes both nodes but keeps a waiting sun object and its one rollout for the next
    // creation.
    EXPECT_EQ(click(MOUSE_ABORT, 0, 0, 0), 0);
    EXPECT_EQ(sceneNodes(), 0);
    EXPECT_NE(mode().sunObject(), nullptr);
    EXPECT_EQ(ip()->NumRollouts(), 1);

    // An edge-on construction plane places nothing.
    GetCreationAids().planeEdgeOn = 1;
    EXPECT_EQ(click(MOUSE_POINT, 0, 100, 100), 0);
    EXPECT_EQ(sceneNodes(), 0);
    GetCreationAids().planeEdgeOn = 0;

    click(MOUSE_POINT, 0, 100, 100);
    // A right click mid-creation also removes what was made and leaves no undo entry.
    EXPECT_EQ(click(MOUSE_PROPCLICK, 0, 0, 0), 0);
    EXPECT_EQ(sceneNodes(), 0);
    EXPECT_TRUE(theHold.Entries().empty());
    // After the right click, free moves are still handled by the mode.
    EXPECT_EQ(click(MOUSE_FREEMOVE, 0, 10, 10), 1);
    EXPECT_EQ(GetCreationAids().cursor, 6);
}

TEST_F(SunCreateTest, RightClickMidDragClosesItsHoldAndTheNextCreationIsAnEntry) {
    expectRightClickMidDragClosesItsHold("Create QuonSun");
}

TEST_F(SunCreateTest, AbortAndRightClickLeaveAnothersHoldAlone) {
    expectAbortAndRightClickLeaveAnothersHoldAlone();
}

} // namespace
