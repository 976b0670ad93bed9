#pragma once
// The fixture of the creation-mode tests (plugins/common/TargetedCreateMode.h): a clean scene,
// undo stack, macro recorder and creation aids for each test, mouse events sent to the mode,
// and the undo-hold checks that every targeted creation mode must pass.
#include <gtest/gtest.h>

#include "plugins/common/TargetedCreateMode.h"
#include "standins/host/ClassDesc.h"
#include "standins/host/CreationAids.h"
#include "standins/host/Hold.h"
#include "standins/host/INode.h"
#include "standins/host/Interface.h"
#include "standins/host/MacroRecorder.h"

template <class Mode> class TargetedCreateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ip()->ResetScene();
        theHold.Reset();
        GetMacroRecorder()->Reset();
        GetCreationAids() = CreationAids();
    }
    void TearDown() override {
        ip()->StopCreating();
        ip()->ResetScene();
    }

    // The mode under test and the class it creates.
    virtual Mode& mode() = 0;
    virtual ClassDesc* desc() = 0;
    // Answers what the mode asks when a drag ends, if it asks anything.
    virtual void answerFinishing() {}

    static Interface* ip() { return GetCOREInterface(); }
    int click(int msg, int point, int x, int y) {
        return mode().proc(nullptr, msg, point, 0, IPoint2(x, y));
    }
    static int sceneNodes() { return ip()->GetRootNode()->NumberOfChildren(); }

    // Starting the creation pushes the mode, with a fresh object waiting behind its rollouts;
    // stopping it pops the mode and closes them.
    void expectStartingPushesTheModeWithAWaitingObject(int rollouts) {
        ASSERT_TRUE(ip()->StartCreating(desc()));
        EXPECT_EQ(ip()->GetCommandMode(), &mode());
        EXPECT_EQ(mode().Class(), 9);
        EXPECT_EQ(mode().ID(), 0x1C780);
        int points = 0;
        EXPECT_EQ(mode().MouseProc(&points), &mode());
        EXPECT_EQ(points, 1000);
        EXPECT_EQ(mode().ChangeFGProc(), CHANGE_FG_SELECTED);
        EXPECT_FALSE(mode().ChangeFG(&mode()));
        ASSERT_NE(mode().object(), nullptr);
        EXPECT_EQ(ip()->NumRollouts(), rollouts);
        ip()->StopCreating();
        EXPECT_EQ(ip()->GetCommandStackSize(), 0);
        EXPECT_EQ(ip()->NumRollouts(), 0);
    }

    // A press and a release one pixel away create nothing, and a fresh object waits.
    void expectAClickWithoutDraggingCreatesNothing(int rollouts) {
        ip()->StartCreating(desc());
        EXPECT_EQ(click(MOUSE_POINT, 0, 50, 50), 1);
        EXPECT_EQ(sceneNodes(), 2);
        EXPECT_EQ(click(MOUSE_POINT, 1, 51, 50), 0);
        EXPECT_EQ(sceneNodes(), 0);
        EXPECT_TRUE(theHold.Entries().empty());
        EXPECT_EQ(GetMacroRecorder()->Cancelled(), 1);
        EXPECT_NE(mode().object(), nullptr) << "a fresh object waits";
        EXPECT_EQ(ip()->NumRollouts(), rollouts);
        ip()->StopCreating();
    }

    // A right click in the middle of a drag undoes what the drag made and closes the mode's
    // hold, so the next creation is an undo entry of its own.
    void expectRightClickMidDragClosesItsHold(const char* undoText) {
        ip()->StartCreating(desc());
        ASSERT_EQ(click(MOUSE_POINT, 0, 100, 100), 1);
        EXPECT_EQ(click(MOUSE_MOVE, 1, 120, 100), 1);
        EXPECT_EQ(sceneNodes(), 2);
        EXPECT_TRUE(theHold.Holding());
        EXPECT_EQ(click(MOUSE_PROPCLICK, 1, 120, 100), 0);
        EXPECT_EQ(sceneNodes(), 0);
        EXPECT_FALSE(theHold.Holding());
        EXPECT_TRUE(theHold.Entries().empty());

        ip()->StartCreating(desc());
        ASSERT_EQ(click(MOUSE_POINT, 0, 100, 100), 1);
        answerFinishing();
        EXPECT_EQ(click(MOUSE_POINT, 1, 160, 100), 0);
        EXPECT_FALSE(theHold.Holding());
        ASSERT_EQ(theHold.Entries().size(), 1u);
        EXPECT_EQ(theHold.Entries()[0], undoText);
        EXPECT_EQ(sceneNodes(), 2);
        ip()->StopCreating();
    }

    // An abort or a right click leaves a hold that someone else opened alone, before a press
    // and in the middle of a drag.
    void expectAbortAndRightClickLeaveAnothersHoldAlone() {
        for (int msg : {MOUSE_ABORT, MOUSE_PROPCLICK}) {
            SCOPED_TRACE(msg);
            ip()->ResetScene();
            theHold.Reset();
            theHold.Begin(); // someone else's
            ip()->StartCreating(desc());
            EXPECT_EQ(click(msg, 0, 0, 0), 0) << "before any press";
            EXPECT_TRUE(theHold.Holding());
            ip()->StartCreating(desc());
            ASSERT_EQ(click(MOUSE_POINT, 0, 100, 100), 1);
            EXPECT_EQ(click(msg, 1, 120, 100), 0);
            EXPECT_TRUE(theHold.Holding()) << "the owner's hold stays open";
            // What the drag made is part of the owner's hold, and goes with its cancel.
            theHold.Cancel();
            EXPECT_FALSE(theHold.Holding());
            EXPECT_EQ(sceneNodes(), 0);
            EXPECT_TRUE(theHold.Entries().empty());
            ip()->StopCreating();
        }
    }
};
