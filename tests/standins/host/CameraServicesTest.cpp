// What the host offers camera plug-ins: units, broadcast notifications, the undo hold, node
// targets with their look-at transform, and snapping to the construction plane.
#include <gtest/gtest.h>

#include "standins/host/Hold.h"
#include "standins/host/INode.h"
#include "standins/host/Interface.h"
#include "standins/host/NodeTarget.h"
#include "standins/host/Notification.h"
#include "standins/host/Units.h"
#include "standins/host/ViewExp.h"
#include "standins/host/ViewportSnap.h"
#include "tests/support/TestObjects.h"

namespace {

// Worked: 254 cm per unit is 2.54 m. That is 2.54/0.0254 = 100 inches and 2540 mm. An unknown unit
// type like 99 reads back as 0.
TEST(HostUnits, MasterScaleInEveryUnitType) {
    SetMasterScale(UNITS_CENTIMETERS, 254.0); // 2.54 m a unit
    EXPECT_NEAR(GetMasterScale(UNITS_METERS), 2.54, 1e-12);
    EXPECT_NEAR(GetMasterScale(UNITS_INCHES), 100.0, 1e-9);
    EXPECT_NEAR(GetMasterScale(UNITS_MILLIMETERS), 2540.0, 1e-9);
    EXPECT_EQ(GetMasterScale(99), 0.0);
    // A zero scale and an unknown unit type are both ignored, so the previous 2.54 m stays.
    SetMasterScale(UNITS_METERS, 0.0); // refused
    SetMasterScale(42, 1.0);           // refused
    EXPECT_NEAR(GetMasterScale(UNITS_METERS), 2.54, 1e-12);
    // One inch per unit converts to 0.0254 m.
    SetMasterScale(UNITS_INCHES, 1.0);
    EXPECT_NEAR(GetMasterScale(UNITS_METERS), 0.0254, 1e-15);
}

// Registering the same function, data and code twice keeps a single entry, and a broadcast reaches
// only entries registered for its code.
TEST(HostNotification, BroadcastReachesRegisteredFunctionsOfItsCode) {
    static int calls[2];
    calls[0] = calls[1] = 0;
    auto proc = [](void* p, int) { ++*static_cast<int*>(p); };
    RegisterNotification(proc, &calls[0], NOTIFY_UNITS_CHANGE);
    RegisterNotification(proc, &calls[0], NOTIFY_UNITS_CHANGE); // once only
    RegisterNotification(proc, &calls[1], 77);
    BroadcastNotification(NOTIFY_UNITS_CHANGE);
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 0);
    UnRegisterNotification(proc, &calls[0], NOTIFY_UNITS_CHANGE);
    BroadcastNotification(NOTIFY_UNITS_CHANGE);
    EXPECT_EQ(calls[0], 1);
    // Removing the last entry leaves the registry empty of this test's functions.
    UnRegisterNotification(proc, &calls[1], 77);
}

// Appends its id when restored, so the log shows the order in which a cancel undoes entries.
struct CountingRestore : RestoreObj {
    explicit CountingRestore(std::vector<int>& log, int id) : log_(log), id_(id) {}
    void Restore(int) override { log_.push_back(id_); }
    std::vector<int>& log_;
    int id_;
};

// Entry 2 is dropped while suspended, and Cancel restores newest first, giving {3, 1}. Nested
// Begin calls stack, so only the outer Accept records a named entry. A Cancel after that finds
// nothing held, and the log stays at two.
TEST(HostHold, CancelUndoesNewestFirstAndAcceptNamesOneEntry) {
    Hold hold;
    std::vector<int> log;
    hold.Begin();
    hold.Put(new CountingRestore(log, 1));
    hold.Suspend();
    hold.Put(new CountingRestore(log, 2)); // not recorded while suspended
    hold.Resume();
    hold.Put(new CountingRestore(log, 3));
    hold.Cancel();
    EXPECT_EQ(log, (std::vector<int>{3, 1}));
    EXPECT_TRUE(hold.Entries().empty());

    hold.Begin();
    hold.Begin();
    hold.Put(new CountingRestore(log, 4));
    hold.Accept("inner");
    EXPECT_TRUE(hold.Entries().empty()) << "only the outermost accept ends the hold";
    hold.Accept("Create");
    ASSERT_EQ(hold.Entries().size(), 1u);
    EXPECT_EQ(hold.Entries()[0], "Create");
    hold.Cancel(); // nothing held: nothing happens
    EXPECT_EQ(log.size(), 2u);
}

// Binding the target also rotates the camera node: its position is kept and its rows are rebuilt
// by the look-at transform. Deleting the target node breaks the link.
TEST(HostNodeTarget, BindingAimsTheNodeAndEndsWithEitherNode) {
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    INode* cam = ip->CreateObjectNode(new TestPlainObject(CAMERA_CLASS_ID));
    INode* target = ip->CreateObjectNode(new TargetObject);
    cam->SetNodeTM(0, TransMatrix(Point3(0.0f, -10.0f, 0.0f)));
    SetNodeTarget(cam, target);
    EXPECT_EQ(GetNodeTarget(cam), target);
    EXPECT_TRUE(IsTargetNode(target));
    EXPECT_FALSE(IsTargetNode(cam));
    const Matrix3 tm = cam->GetNodeTM(0);
    EXPECT_EQ(tm.GetTrans(), Point3(0.0f, -10.0f, 0.0f));
    // Row 2 is the node's Z axis, with y = -1. The camera at y = -10 therefore looks along +Y
    // through its -Z.
    EXPECT_NEAR(tm.GetRow(2).y, -1.0f, 1e-6f) << "-Z points at the target";
    EXPECT_NEAR(tm.GetRow(1).z, 1.0f, 1e-6f) << "Y leans up";
    ip->DeleteNode(target);
    EXPECT_EQ(GetNodeTarget(cam), nullptr);

    // Looking straight up leaves the usual up direction parallel to the view, so the transform
    // falls back to +Y for its Y row.
    const Matrix3 up = LookAtTM(Point3(), Point3(0.0f, 0.0f, 5.0f));
    EXPECT_NEAR(up.GetRow(2).z, -1.0f, 1e-6f);
    EXPECT_NEAR(up.GetRow(1).y, 1.0f, 1e-6f) << "looking straight up: Y leans to +Y";
    ip->ResetScene();
}

TEST(HostViewportSnap, MousePointsLandOnTheConstructionPlane) {
    ViewExp view;
    // With the default view, a mouse point (x, y) lands on (x, y, 0).
    EXPECT_EQ(SnapPoint(&view, IPoint2(3, 4)), Point3(3.0f, 4.0f, 0.0f));
    Matrix3 toScreen;
    toScreen.Scale(Point3(2.0f, 2.0f, 2.0f));
    view.getGW()->setWorldToScreen(toScreen);
    // World-to-screen is scaled by 2, so snapping applies the inverse: screen (8, -6) becomes
    // world (4, -3, 0).
    EXPECT_EQ(SnapPoint(&view, IPoint2(8, -6)), Point3(4.0f, -3.0f, 0.0f));
    // The preview counter is global and only compared against its earlier value, so other tests'
    // previews do not matter.
    const int before = SnapPreviewCount();
    SnapPreview(&view, IPoint2());
    EXPECT_EQ(SnapPreviewCount(), before + 1);
}

} // namespace
