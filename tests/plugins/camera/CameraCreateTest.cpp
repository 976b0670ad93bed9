// Creating cameras with the mouse through the creation mode, and the target node that follows
// the camera's `targeted` switch.
#include <cmath>

#include <gtest/gtest.h>

#include "plugins/camera/CameraClassDesc.h"
#include "plugins/camera/CameraCreateMode.h"
#include "plugins/camera/CameraParamBlock.h"
#include "plugins/camera/CameraResources.h"
#include "plugins/camera/QuonCameraObject.h"
#include "standins/host/CreationAids.h"
#include "standins/host/Hold.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/Interface.h"
#include "standins/host/MacroRecorder.h"
#include "standins/host/NodeTarget.h"
#include "tests/plugins/camera/CameraLibraryEntry.h"
#include "tests/plugins/common/TargetedCreateFixture.h"

namespace {

namespace Q = QUtils;

// Runs the shared targeted-creation checks of TargetedCreateFixture against the camera's creation
// mode; mode() and desc() tell those checks which mode to drive and which class descriptor to
// start creating.
class CameraCreateTest : public TargetedCreateFixture<QuonCameraCreateMode> {
protected:
    void SetUp() override {
        // The camera library is entered before the base fixture's own setup runs.
        enterCameraLibrary();
        TargetedCreateFixture::SetUp();
    }
    QuonCameraCreateMode& mode() override { return theQuonCameraCreateMode(); }
    ClassDesc* desc() override { return GetCameraDesc(); }
};

TEST_F(CameraCreateTest, StartingCreationPushesTheModeWithAWaitingCamera) {
    expectStartingPushesTheModeWithAWaitingObject(4);
    // Starting creation pushes the mode and makes a camera object that waits for the first press.
    ip()->StartCreating(GetCameraDesc());
    QuonCamera* waiting = mode().cameraObject();
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(mode().targeted());
    // The targeted switch's control is disabled while creating, so a camera cannot change kind
    // partway through placement.
    EXPECT_FALSE(waiting->rollout(0)->IsEnabled(Q::kCameraTargeted)) << "kind fixed while creating";
    ip()->StopCreating();
}

TEST_F(CameraCreateTest, PressAndReleaseAtOnePixelLeavesNothing) {
    expectAClickWithoutDraggingCreatesNothing(4);
}

// Press at x=20 places the camera, the drag to 25 continues, and the release at 30 places the
// target and returns 0, ending this creation.
TEST_F(CameraCreateTest, PressAndDragPlacesCameraAndTarget) {
    ip()->StartCreating(GetCameraDesc());
    QuonCamera* cam = mode().cameraObject();
    EXPECT_EQ(click(MOUSE_FREEMOVE, 0, 0, 0), 1);
    // A free move over the viewport sets creation cursor 6 before anything is placed.
    EXPECT_EQ(GetCreationAids().cursor, 6);
    EXPECT_EQ(click(MOUSE_POINT, 0, 20, 0), 1);
    EXPECT_EQ(click(MOUSE_MOVE, 1, 25, 0), 1);
    EXPECT_EQ(click(MOUSE_POINT, 1, 30, 0), 0);
    INode* camNode = mode().cameraNode();
    INode* target = mode().targetNode();
    ASSERT_NE(camNode, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(camNode->GetObjectRef(), cam);
    // The target node takes the camera node's name with ".Target" added.
    EXPECT_EQ(std::string(target->GetName()), std::string(camNode->GetName()) + ".Target");
    EXPECT_EQ(GetNodeTarget(camNode), target);
    EXPECT_TRUE(camNode->Selected());
    const Matrix3 tm = camNode->GetNodeTM(0);
    EXPECT_EQ(tm.GetTrans(), Point3(20.0f, 0.0f, 0.0f));
    EXPECT_EQ(target->GetNodeTM(0).GetTrans(), Point3(30.0f, 0.0f, 0.0f));
    // The camera looks along its -Z axis at the target.
    EXPECT_NEAR(tm.GetRow(2).x, -1.0f, 1e-6f);
    // The whole press, drag and release is one undo entry, not one per mouse event.
    ASSERT_EQ(theHold.Entries().size(), 1u);
    EXPECT_EQ(theHold.Entries()[0], "Create QuonPhysicalCamera");
    cam->UpdateTargDistance(0, camNode);
    // The distance is the gap from camera to target along x: 30 - 20 = 10.
    EXPECT_FLOAT_EQ(cam->GetParamBlock(0)->GetFloat(Q::kCameraTargetDistance), 10.0f);

    // The next press finishes this creation and starts the next camera.
    EXPECT_EQ(click(MOUSE_POINT, 0, 100, 100), 1);
    // Finishing the first camera emits one macro line.
    EXPECT_EQ(GetMacroRecorder()->Emitted(), 1);
    EXPECT_NE(mode().cameraObject(), cam);
    EXPECT_EQ(click(MOUSE_ABORT, 0, 0, 0), 0);
    // The abort throws away only the camera of the second creation.
    EXPECT_EQ(sceneNodes(), 2) << "the first camera and its target stay";
    ip()->StopCreating();
}

TEST_F(CameraCreateTest, ClicksThatOnlyActivateOrMeetAnEdgeOnPlaneCreateNothing) {
    ip()->StartCreating(GetCameraDesc());
    // A click that only activates the viewport makes nothing.
    GetCreationAids().activatesViewport = 1;
    EXPECT_EQ(click(MOUSE_POINT, 0, 5, 5), 0);
    GetCreationAids().activatesViewport = 0;
    // A click on a construction plane seen edge-on makes nothing either.
    GetCreationAids().planeEdgeOn = 1;
    EXPECT_EQ(click(MOUSE_POINT, 0, 5, 5), 0);
    EXPECT_EQ(sceneNodes(), 0);
    // Each refused click still commits and releases the grid once, so two of each.
    EXPECT_EQ(GetCreationAids().gridCommits, 2);
    EXPECT_EQ(GetCreationAids().gridReleases, 2);
    // A right click leaves the mode.
    EXPECT_EQ(click(MOUSE_PROPCLICK, 0, 5, 5), 0);
    // Leaving the mode pops it from the command stack and closes its rollouts.
    EXPECT_EQ(ip()->GetCommandStackSize(), 0);
    EXPECT_EQ(ip()->NumRollouts(), 0);
    ip()->StopCreating();
}

TEST_F(CameraCreateTest, AFreeCameraIsPlacedByThePressAlone) {
    // A free camera by default: the kind the waiting object has when the mode starts applies.
    ParamBlockDesc2& desc = camera::cameraBlockDesc();
    ParamDef& targeted = desc.paramdefs[size_t(desc.IDtoIndex(Q::kCameraTargeted))];
    // The default is changed only around StartCreating and set back at once, so the waiting object
    // is the only camera made free.
    targeted.def.i = 0;
    ip()->StartCreating(GetCameraDesc());
    targeted.def.i = 1;
    // The mode keeps the kind its waiting object got, even though the default is targeted again.
    EXPECT_FALSE(mode().targeted());
    // A free camera is placed by the press alone: the call returns 0 at once and the camera sits
    // at (7, 8, 0) with no target.
    EXPECT_EQ(click(MOUSE_POINT, 0, 7, 8), 0);
    INode* camNode = mode().cameraNode();
    ASSERT_NE(camNode, nullptr);
    EXPECT_EQ(mode().targetNode(), nullptr);
    EXPECT_EQ(GetNodeTarget(camNode), nullptr);
    EXPECT_EQ(camNode->GetNodeTM(0).GetTrans(), Point3(7.0f, 8.0f, 0.0f));
    EXPECT_EQ(sceneNodes(), 1);
    ASSERT_EQ(theHold.Entries().size(), 1u);
    EXPECT_EQ(theHold.Entries()[0], "Create QuonPhysicalCamera");
    // One placement, so the grid is released once.
    EXPECT_EQ(GetCreationAids().gridReleases, 1);
    ip()->StopCreating();
    // Stopping the mode keeps the camera it placed.
    EXPECT_EQ(sceneNodes(), 1);
}

TEST_F(CameraCreateTest, ACameraDeletedDuringTheModeIsLetGo) {
    ip()->StartCreating(GetCameraDesc());
    click(MOUSE_POINT, 0, 20, 0);
    // Press at 20 and release at 40 leave a placed camera with its target.
    click(MOUSE_POINT, 1, 40, 0);
    INode* camNode = mode().cameraNode();
    ASSERT_NE(camNode, nullptr);
    ip()->DeleteNode(mode().targetNode());
    ip()->DeleteNode(camNode); // the placed camera goes with its node
    // The mode drops its pointer once the camera's node is deleted, so it never uses a freed
    // object.
    EXPECT_EQ(mode().cameraObject(), nullptr);
    // The next press starts a new camera instead of finishing the deleted one.
    EXPECT_EQ(click(MOUSE_POINT, 0, 5, 5), 1);
    ASSERT_NE(mode().cameraObject(), nullptr);
    // The press alone puts the new camera's node and its target node in the scene.
    EXPECT_EQ(sceneNodes(), 2);
    ip()->StopCreating();
}

TEST_F(CameraCreateTest, SwitchingTargetedOffAndOnRemovesAndMakesTheTarget) {
    // The camera is made outside the creation mode, so no undo entry is recorded for what follows.
    auto* cam = static_cast<QuonCamera*>(static_cast<ReferenceMaker*>(GetCameraDesc()->Create()));
    INode* n = ip()->CreateObjectNode(cam);
    n->SetName("Cam");
    n->SetNodeTM(0, TransMatrix(Point3(0.0f, 0.0f, 100.0f)));
    // The camera at z=100 aims at a target at z=40, 60 units below.
    INode* target = makeCameraTarget(ip(), n, TransMatrix(Point3(0.0f, 0.0f, 40.0f)));
    ASSERT_EQ(GetNodeTarget(n), target);
    const Matrix3 aimed = n->GetNodeTM(0);
    IParamBlock2* pb = cam->GetParamBlock(0);

    // Turning targeted off deletes the target node and keeps the last distance, 100 - 40 = 60,
    // with the camera's aim unchanged.
    pb->SetValue(Q::kCameraTargeted, 0, 0);
    EXPECT_EQ(ip()->GetINodeByName("Cam.Target"), nullptr);
    EXPECT_EQ(GetNodeTarget(n), nullptr);
    EXPECT_FLOAT_EQ(pb->GetFloat(Q::kCameraTargetDistance), 60.0f);
    EXPECT_EQ(n->GetNodeTM(0), aimed);

    pb->SetValue(Q::kCameraTargetDistance, 0, 25.0f);
    // Turning targeted on makes a new target node at the stored distance along the camera's -Z
    // axis.
    pb->SetValue(Q::kCameraTargeted, 0, 1);
    INode* made = ip()->GetINodeByName("Cam.Target");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(GetNodeTarget(n), made);
    EXPECT_TRUE(IsTargetNode(made));
    const Point3 p = made->GetNodeTM(0).GetTrans();
    EXPECT_NEAR(p.z, 75.0f, 1e-4f) << "25 units along the camera's -Z axis";
    // Nothing was held for undo, so the switch records no entry.
    EXPECT_TRUE(theHold.Entries().empty());
}

TEST_F(CameraCreateTest, RightClickMidDragClosesItsHoldAndTheNextCreationIsAnEntry) {
    // The hold opened by the press is closed by the right click; the next creation makes its own
    // entry under this name.
    expectRightClickMidDragClosesItsHold("Create QuonPhysicalCamera");
}

TEST_F(CameraCreateTest, AbortAndRightClickLeaveAnothersHoldAlone) {
    // Abort and right click close only the hold the mode itself opened.
    expectAbortAndRightClickLeaveAnothersHoldAlone();
}

} // namespace
