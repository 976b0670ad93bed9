// Creating fur on the selected object: when it is allowed, what BeginCreate builds, what
// EndCreate takes down, a deleted source ending the creation, and a failed object.
#include <atomic>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "plugins/fur/CreateFurMode.h"
#include "plugins/fur/QuonFurClassDesc.h"
#include "standins/host/IParamMap2.h"
#include "tests/plugins/fur/FurTestSupport.h"

// Lets the test make the class descriptor's object allocation fail.
namespace {
// Set only around the one StartCreating call in AFailedObjectAbortsTheCreation. While it is set,
// every nothrow allocation in the process gets null, not just the descriptor's object.
std::atomic<bool> failNothrowNew{false};
}
// Replaces the global nothrow operator new for the whole test binary. Plain throwing new is
// untouched, so only code that asks for nothrow allocation sees the forced failure.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (failNothrowNew)
        return nullptr;
    // When not failing, forwards to the throwing operator new and turns any exception into null,
    // as the nothrow form requires.
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using namespace fur;
using furtest::FurFixture;

// Transforms equal but for rounding (the fur's is kept relative to its parent).
::testing::AssertionResult sameTM(const Matrix3& a, const Matrix3& b) {
    // Checks all four rows, the three axes and the translation, each as a Point3 difference. A
    // tolerance of 1e-4 absorbs the rounding from the fur's transform being stored relative to its
    // parent. The message names the first row that differs.
    for (int r = 0; r < 4; ++r)
        if ((a[r] - b[r]).Length() > 1e-4f)
            return ::testing::AssertionFailure() << "row " << r << " differs";
    return ::testing::AssertionSuccess();
}

class CreateFur : public FurFixture {
protected:
    // The descriptor that every test here passes to OkToCreate, CanCreate and StartCreating.
    ClassDesc* desc() { return GetQuonFurDesc(); }
};

// Creation is allowed only for exactly one selected mesh object that does not fail. An empty
// selection, two meshes, a shape, a light and a failing mesh are all refused, and the descriptor
// and the host must agree on each case.
TEST_F(CreateFur, AllowedOnlyOnOneGeometricObject) {
    INode* mesh = makeMeshNode(furtest::gridMesh(1, 1));
    INode* other = makeMeshNode(furtest::gridMesh(1, 1), "other");
    INode* shape = ip()->CreateObjectNode(new TestPlainObject(SHAPE_CLASS_ID));
    INode* light = ip()->CreateObjectNode(new TestPlainObject(LIGHT_CLASS_ID));
    auto* failing = new TestMeshObject(furtest::gridMesh(1, 1));
    INode* broken = ip()->CreateObjectNode(failing);
    // Failing is switched on only after the node exists, so creating the node still succeeds and
    // the refusal comes from the object's state when creation is checked.
    failing->SetFailing(true);
    struct {
        std::vector<INode*> selected;
        BOOL ok;
    } cases[] = {
        {{}, FALSE},      {{mesh}, TRUE},   {{mesh, other}, FALSE},
        {{shape}, FALSE}, {{light}, FALSE}, {{broken}, FALSE},
    };
    for (auto& c : cases) {
        // The selection is cleared before each case so that selections from earlier cases do not
        // pile up.
        ip()->ClearNodeSelection();
        for (INode* n : c.selected)
            ip()->SelectNode(n, 0);
        // The selection size is streamed so that a failing case can be told apart from the others.
        EXPECT_EQ(desc()->OkToCreate(ip()), c.ok) << c.selected.size();
        EXPECT_EQ(ip()->CanCreate(desc()), c.ok);
    }
}

TEST_F(CreateFur, BeginCreateMakesAChildFurOnTheSource) {
    INode* source = makeMeshNode(furtest::gridMesh(2, 2));
    // A rotation, a translation and an object offset make the node and object transforms differ,
    // so matching the object transform below proves the offset is included.
    Matrix3 placed = RotateZMatrix(0.5f);
    placed.Translate(Point3(10, 20, 30));
    source->SetNodeTM(0, placed);
    source->SetObjOffsetPos(Point3(1, 2, 3));
    ip()->SelectNode(source);
    ASSERT_TRUE(ip()->StartCreating(desc()));

    CreateFurMode& mode = theCreateFurMode();
    INode* furNode = mode.furNode();
    QuonFur* fur = mode.furObject();
    ASSERT_NE(furNode, nullptr);
    ASSERT_NE(fur, nullptr);
    EXPECT_EQ(furNode->GetObjectRef(), fur);
    EXPECT_EQ(mode.sourceNode(), source);
    EXPECT_EQ(furNode->GetParentNode(), source);
    EXPECT_TRUE(sameTM(furNode->GetNodeTM(0), source->GetObjectTM(0))) << "the object's transform";
    EXPECT_EQ(ip()->GetSelNodeCount(), 1);
    EXPECT_EQ(ip()->GetSelNode(0), furNode);
    // The params block's sourceNode parameter holds the picked node.
    EXPECT_EQ(block(fur, kParamsBlock)->GetINode(sourceNode, 0), source);
    // The key mode is suspended once during creation; the count must fall back to 0 after
    // StopCreating.
    EXPECT_EQ(ip()->SetKeyModeSuspended(), 1);
    EXPECT_EQ(ip()->GetCommandMode(), &mode);
    // One rollout for each of the three parameter blocks.
    EXPECT_EQ(ip()->NumRollouts(), 3);
    EXPECT_EQ(fur->editInterface(), ip());
    EXPECT_EQ(std::string(furNode->GetName()).substr(0, 7), "QuonFur");

    // Moving the source moves the fur.
    source->SetNodeTM(0, TransMatrix(Point3(0, 0, 500)) * source->GetNodeTM(0));
    // Because the fur is parented to the source, moving the source 500 units along Z carries the
    // fur with it.
    EXPECT_TRUE(sameTM(furNode->GetNodeTM(0), source->GetObjectTM(0)));

    // Ends the creation. Rollouts, key-mode suspension, the command stack and the mode's own
    // pointers are all cleared, but the fur node stays.
    ip()->StopCreating();
    EXPECT_EQ(ip()->NumRollouts(), 0);
    EXPECT_EQ(ip()->SetKeyModeSuspended(), 0);
    EXPECT_EQ(ip()->GetCommandStackSize(), 0);
    EXPECT_EQ(mode.sourceNode(), nullptr);
    EXPECT_EQ(mode.furObject(), nullptr);
    // One dependent is left because the mode dropped its reference and only the block's reference
    // remains.
    EXPECT_EQ(source->NumDependents(), 1) << "only the fur's block still refers to the source";
    EXPECT_EQ(furNode->GetObjectRef(), fur) << "the fur stays in the scene";
}

TEST_F(CreateFur, TheModeAsTheHostSeesIt) {
    CreateFurMode& mode = theCreateFurMode();
    EXPECT_EQ(mode.Class(), CREATE_COMMAND);
    EXPECT_EQ(ULONG(mode.ID()), 0xC78A3ABDu);
    // Set to -1 first, so the test proves that MouseProc writes the point count.
    int points = -1;
    MouseCallBack* proc = mode.MouseProc(&points);
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(points, 0);
    // Each mouse message is tried with a null viewport, and the callback must return 0 for every
    // one.
    for (int msg : {MOUSE_POINT, MOUSE_MOVE, MOUSE_ABORT})
        EXPECT_EQ(proc->proc(nullptr, msg, 0, 0, IPoint2(3, 4)), 0);
    EXPECT_EQ(mode.ChangeFGProc(), CHANGE_FG_SELECTED);
    EXPECT_TRUE(mode.ChangeFG(nullptr));
    EXPECT_EQ(mode.SuperClassID(), 0);
}

// Deleting the source mid-creation stops the creation, clears the block's sourceNode, and moves
// the fur node under the scene root instead of deleting it.
TEST_F(CreateFur, DeletingTheSourceEndsTheCreation) {
    INode* source = makeMeshNode(furtest::gridMesh(1, 1));
    ip()->SelectNode(source);
    ASSERT_TRUE(ip()->StartCreating(desc()));
    // The fur node is fetched before the delete, since the mode no longer holds it once creation
    // ends.
    INode* furNode = theCreateFurMode().furNode();
    ip()->DeleteNode(source);
    EXPECT_EQ(ip()->CreatingClass(), nullptr);
    EXPECT_EQ(ip()->NumRollouts(), 0);
    EXPECT_EQ(ip()->GetCommandStackSize(), 0);
    auto* fur = static_cast<QuonFur*>(furNode->GetObjectRef());
    EXPECT_EQ(block(fur, kParamsBlock)->GetINode(sourceNode, 0), nullptr);
    EXPECT_EQ(furNode->GetParentNode(), ip()->GetRootNode());
}

// A failed nothrow allocation must leave no trace: StartCreating returns false, no node is added,
// the key mode is not suspended, no command is pushed, and the source gains no dependent.
TEST_F(CreateFur, AFailedObjectAbortsTheCreation) {
    INode* source = makeMeshNode(furtest::gridMesh(1, 1));
    ip()->SelectNode(source);
    int nodesBefore = ip()->GetRootNode()->NumberOfChildren();
    failNothrowNew = true;
    BOOL started = ip()->StartCreating(desc());
    // The flag is reset straight after the call, so gtest and later tests allocate normally.
    failNothrowNew = false;
    EXPECT_FALSE(started);
    EXPECT_EQ(ip()->CreatingClass(), nullptr);
    EXPECT_EQ(ip()->GetRootNode()->NumberOfChildren(), nodesBefore);
    EXPECT_EQ(ip()->SetKeyModeSuspended(), 0);
    EXPECT_EQ(ip()->GetCommandStackSize(), 0);
    EXPECT_EQ(theCreateFurMode().sourceNode(), nullptr);
    EXPECT_EQ(source->NumDependents(), 0);
}

// With automatic update off, the Manual update button on the display block's map rebuilds the
// preview at the current time, 320. The test expects 2 hairs for the 1-by-1 grid.
TEST_F(CreateFur, ManualUpdateDuringCreation) {
    INode* source = makeMeshNode(furtest::gridMesh(1, 1));
    ip()->SelectNode(source);
    ASSERT_TRUE(ip()->StartCreating(desc()));
    QuonFur* fur = theCreateFurMode().furObject();
    block(fur, kDisplayBlock)->SetValue(viewport_autoUpdate, 0, 0);
    ip()->SetTime(320);
    block(fur, kDisplayBlock)->GetMap()->Command(320, kManualUpdateButton);
    EXPECT_EQ(fur->preview().time, 320);
    EXPECT_EQ(fur->preview().hairCount, 2);
    ip()->StopCreating();
}

} // namespace
