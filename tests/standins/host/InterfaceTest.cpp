// The host interface: command modes, creation through a descriptor, message boxes, views.
#include <gtest/gtest.h>

#include "standins/host/ClassDesc.h"
#include "standins/host/Interface.h"
#include "standins/host/MessageBox.h"
#include "standins/host/ViewExp.h"
#include "tests/support/TestObjects.h"

namespace {

// The core interface keeps its scene and modes across tests, so both the scene and the message box
// script are reset before and after each test.
class HostInterface : public ::testing::Test {
protected:
    void SetUp() override {
        ip->ResetScene();
        MessageBoxScript::Clear();
    }
    void TearDown() override {
        ip->ResetScene();
        MessageBoxScript::Clear();
    }
    Interface* ip = GetCOREInterface();
};

// Appends "enter" and "exit" lines to the caller's vector, so a test can check the exact order of
// mode changes; the vector must outlive the mode.
struct LoggingMode : CommandMode {
    explicit LoggingMode(std::vector<std::string>& log, const char* name) : log(log), name(name) {}
    int Class() override { return CREATE_COMMAND; }
    MouseCallBack* MouseProc(int* numPoints) override {
        *numPoints = 0;
        return nullptr;
    }
    ChangeForegroundCallback* ChangeFGProc() override { return CHANGE_FG_SELECTED; }
    BOOL ChangeFG(CommandMode*) override { return TRUE; }
    void EnterMode() override { log.push_back(std::string("enter ") + name); }
    void ExitMode() override { log.push_back(std::string("exit ") + name); }
    std::vector<std::string>& log;
    const char* name;
};

// Pushing a mode enters it without exiting the one below, which is why "exit a" appears only when
// a is deleted.
TEST_F(HostInterface, CommandModesStack) {
    std::vector<std::string> log;
    LoggingMode a(log, "a"), b(log, "b");
    EXPECT_EQ(ip->GetCommandMode(), nullptr);
    ip->PushCommandMode(&a);
    ip->PushCommandMode(&b);
    EXPECT_EQ(ip->GetCommandMode(), &b);
    EXPECT_EQ(ip->GetCommandStackSize(), 2);
    // Removing a mode from under the top calls its ExitMode and leaves b current.
    ip->DeleteMode(&a);
    EXPECT_EQ(ip->GetCommandMode(), &b);
    ip->PopCommandMode();
    EXPECT_EQ(ip->GetCommandMode(), nullptr);
    // Popping the empty stack logs nothing.
    ip->PopCommandMode(); // empty: nothing happens
    ip->SetCommandMode(&a);
    // SetCommandMode replaces the top: it exits a and enters b, and the stack keeps one entry.
    ip->SetCommandMode(&b);
    EXPECT_EQ(ip->GetCommandStackSize(), 1);
    ip->PopCommandMode(); // the modes die with this test
    // Order traced: push a, push b, delete a, pop b, set a, set b replacing a, pop b.
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "enter b", "exit a", "exit b", "enter a",
                                             "exit a", "enter b", "exit b"}));
}

// A descriptor that creates through its own hooks, allowed only with one node selected.
struct CreatingDesc : ClassDesc {
    // Counts how often each hook ran, so a test can see that every BeginCreate gets exactly one
    // EndCreate.
    int begins = 0, ends = 0;
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return new TestMeshObject; }
    const MCHAR* ClassName() override { return "Creating"; }
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(5, 5); }
    const MCHAR* Category() override { return ""; }
    // Allows creation only with exactly one node selected; StartCreating asks this before running
    // BeginCreate.
    BOOL OkToCreate(Interface* i) override { return i->GetSelNodeCount() == 1; }
    int BeginCreate(Interface*) override {
        ++begins;
        return 1;
    }
    int EndCreate(Interface*) override {
        ++ends;
        return 1;
    }
};

TEST_F(HostInterface, CreationRunsTheDescriptorsHooks) {
    CreatingDesc d;
    // OkToCreate refuses with no node selected, so BeginCreate never runs.
    EXPECT_FALSE(ip->StartCreating(&d)); // nothing selected
    EXPECT_EQ(d.begins, 0);
    // A node made with no object can still be selected, which satisfies OkToCreate.
    ip->SelectNode(ip->CreateObjectNode(nullptr));
    EXPECT_TRUE(ip->CanCreate(&d));
    EXPECT_TRUE(ip->StartCreating(&d));
    EXPECT_EQ(ip->CreatingClass(), &d);
    ip->StopCreating();
    // The second call finds no creation running and does not call EndCreate again, as ends staying
    // at 1 shows.
    ip->StopCreating(); // once only
    EXPECT_EQ(d.begins, 1);
    EXPECT_EQ(d.ends, 1);
    EXPECT_EQ(ip->CreatingClass(), nullptr);
    EXPECT_FALSE(ip->CanCreate(nullptr));
}

// A creation mode that refers to its source node and stops the creation when the node is
// deleted; its descriptor's EndCreate drops the reference and removes the mode, all while the
// node's deletion is still telling its dependents.
struct SourceMode : CommandMode, ReferenceMaker {
    // Reference 0 of the mode; holding it makes the mode a dependent of the node, so the node's
    // deletion reaches NotifyRefChanged.
    INode* source = nullptr;
    int Class() override { return CREATE_COMMAND; }
    int ID() override { return 0x1234; }
    MouseCallBack* MouseProc(int* numPoints) override {
        *numPoints = 0;
        return nullptr;
    }
    ChangeForegroundCallback* ChangeFGProc() override { return CHANGE_FG_SELECTED; }
    BOOL ChangeFG(CommandMode*) override { return TRUE; }
    void EnterMode() override {}
    void ExitMode() override {}
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return source; }
    void SetReference(int, RefTargetHandle t) override { source = static_cast<INode*>(t); }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage m) override {
        // Re-entrant: StopCreating runs SourceDesc::EndCreate, which drops this reference and
        // deletes this mode while the node is still sending its deletion message.
        if (m == REFMSG_TARGET_DELETED)
            GetCOREInterface()->StopCreating();
        return REF_SUCCEED;
    }
};

struct SourceDesc : CreatingDesc {
    SourceMode mode;
    int BeginCreate(Interface* i) override {
        ++begins;
        // Takes the single selected node as its source; StartCreating has already checked that
        // exactly one is selected.
        mode.ReplaceReference(0, i->GetSelNode(0));
        i->PushCommandMode(&mode);
        return 1;
    }
    int EndCreate(Interface* i) override {
        ++ends;
        // Drops the mode's reference, leaving source null as the test checks, before the mode is
        // taken off the stack.
        mode.DeleteAllRefsFromMe();
        i->DeleteMode(&mode);
        return 1;
    }
};

TEST_F(HostInterface, DeletingTheSourceNodeEndsTheCreation) {
    SourceDesc d;
    INode* source = ip->CreateObjectNode(new TestMeshObject);
    ip->SelectNode(source);
    ASSERT_TRUE(ip->StartCreating(&d));
    EXPECT_EQ(ip->GetCommandMode(), &d.mode);
    EXPECT_EQ(d.mode.source, source);
    // The deletion notifies the mode, which stops the creation; by return EndCreate has run once,
    // the stack is empty and the node is gone.
    ip->DeleteNode(source);
    EXPECT_EQ(d.ends, 1);
    EXPECT_EQ(d.mode.source, nullptr);
    EXPECT_EQ(ip->GetCommandStackSize(), 0);
    EXPECT_EQ(ip->CreatingClass(), nullptr);
    EXPECT_EQ(ip->GetRootNode()->NumberOfChildren(), 0);
}

TEST_F(HostInterface, ResetSceneEndsACreationInProgress) {
    CreatingDesc d;
    ip->SelectNode(ip->CreateObjectNode(nullptr));
    ip->StartCreating(&d);
    // Resetting runs EndCreate for the creation in progress and removes every node under the root.
    ip->ResetScene();
    EXPECT_EQ(d.ends, 1);
    EXPECT_EQ(ip->GetRootNode()->NumberOfChildren(), 0);
}

TEST_F(HostInterface, MessageBoxesAnswerFromTheScript) {
    // The queued answer serves only the next box; later boxes get IDYES for MB_YESNO and IDOK for
    // MB_OK.
    MessageBoxScript::Answer(IDNO);
    EXPECT_EQ(MessageBox(ip->GetMainWindow(), "Replace it?", "Title", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Again?", "Title", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "Note", nullptr, MB_OK), IDOK);
    // Each box shown is recorded with its owner, text, caption, type and the answer it returned.
    const auto& shown = MessageBoxScript::Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].owner, ip->GetMainWindow());
    EXPECT_EQ(shown[0].text, "Replace it?");
    EXPECT_EQ(shown[0].caption, "Title");
    EXPECT_EQ(shown[0].type, UINT(MB_YESNO));
    EXPECT_EQ(shown[0].answer, IDNO);
    // A null caption is recorded as an empty string.
    EXPECT_EQ(shown[2].caption, "");
    EXPECT_NE(ip->GetMainWindow(), nullptr);
}

TEST_F(HostInterface, TimeRedrawsAndModes) {
    // SetTime redraws the views by default; with FALSE, as on the next call, the count stays at 1.
    ip->SetTime(320);
    EXPECT_EQ(ip->GetTime(), 320);
    EXPECT_EQ(ip->RedrawCount(), 1);
    ip->SetTime(480, FALSE);
    EXPECT_EQ(ip->RedrawCount(), 1);
    // RedrawViews counts one redraw and records the time it was given.
    ip->RedrawViews(480);
    EXPECT_EQ(ip->RedrawCount(), 2);
    EXPECT_EQ(ip->LastRedrawTime(), 480);
    ip->SuspendSetKeyMode();
    EXPECT_EQ(ip->SetKeyModeSuspended(), 1);
    ip->ResumeSetKeyMode();
    // A second Resume finds nothing suspended, and the count stays at 0.
    ip->ResumeSetKeyMode();
    EXPECT_EQ(ip->SetKeyModeSuspended(), 0);
    EXPECT_FALSE(Animating());
    // Animation is a global switch that ResetScene turns off, along with setting the time back to
    // 0.
    AnimateOn();
    EXPECT_TRUE(Animating());
    ip->ResetScene();
    EXPECT_FALSE(Animating());
    EXPECT_EQ(ip->GetTime(), 0);
}

TEST_F(HostInterface, TheActiveViewportIsOneViewUntilReset) {
    ViewExp* v = ip->GetActiveViewport();
    ASSERT_NE(v, nullptr);
    // Asking again before release returns the same view.
    EXPECT_EQ(ip->GetActiveViewport(), v);
    EXPECT_NE(v->getGW(), nullptr);
    // A new view reports 360 world units across at the origin and a non-scaling object size of 1.
    EXPECT_EQ(v->GetVPWorldWidth(Point3(0, 0, 0)), 360.0f);
    EXPECT_EQ(v->NonScalingObjectSize(), 1.0f);
    v->SetScreenScaleFactor(720.0f);
    EXPECT_EQ(v->GetScreenScaleFactor(Point3(1, 2, 3)), 720.0f);
    ip->ReleaseViewport(v);
}

} // namespace
