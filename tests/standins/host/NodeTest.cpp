// Nodes: hierarchy, transforms over time, object offset, evaluation, deletion.
#include <gtest/gtest.h>

#include "standins/host/Interface.h"
#include "standins/host/MtlBase.h"
#include "tests/support/TestObjects.h"

namespace {

// SetUp and TearDown both reset the scene, so nodes, names and selection never leak between tests;
// automatic naming such as TestMesh01 depends on starting from an empty scene.
class HostNode : public ::testing::Test {
protected:
    void SetUp() override { ip->ResetScene(); }
    void TearDown() override { ip->ResetScene(); }
    Interface* ip = GetCOREInterface();
};

TEST_F(HostNode, ChildrenFollowTheirParent) {
    INode* parent = ip->CreateObjectNode(new TestMeshObject);
    INode* child = ip->CreateObjectNode(new TestMeshObject);
    parent->SetNodeTM(0, TransMatrix(Point3(10, 0, 0)));
    child->SetNodeTM(0, TransMatrix(Point3(0, 5, 0)));
    // A second argument of 1 keeps the child's world transform: it stays at (0,5,0) in world
    // space, now stored relative to the parent at (10,0,0).
    parent->AttachChild(child, 1);
    EXPECT_EQ(child->GetParentNode(), parent);
    EXPECT_EQ(child->GetNodeTM(0).GetTrans(), Point3(0, 5, 0)); // kept
    parent->SetNodeTM(0, TransMatrix(Point3(20, 0, 0)));
    // Moving the parent from x=10 to x=20 adds 10 to the child's world position, giving (0+10, 5,
    // 0).
    EXPECT_EQ(child->GetNodeTM(0).GetTrans(), Point3(10, 5, 0)); // moved along
    // Attaching without keeping the transform keeps the local placement instead.
    INode* other = ip->CreateObjectNode(new TestMeshObject);
    other->SetNodeTM(0, TransMatrix(Point3(1, 1, 1)));
    // A second argument of 0 keeps the transform as local: (1,1,1) becomes relative to the parent
    // at (20,0,0), which is (21,1,1) in world space.
    parent->AttachChild(other, 0);
    EXPECT_EQ(other->GetNodeTM(0).GetTrans(), Point3(21, 1, 1));
    // Detaching keeps the world transform.
    child->Detach(0);
    // Detaching hands the node to the scene root, not to nullptr.
    EXPECT_EQ(child->GetParentNode(), ip->GetRootNode());
    EXPECT_EQ(child->GetNodeTM(0).GetTrans(), Point3(10, 5, 0));
}

// Nodes may have no object; the hierarchy alone is under test here.
TEST_F(HostNode, AttachingRefusesCycles) {
    INode* a = ip->CreateObjectNode(nullptr);
    INode* b = ip->CreateObjectNode(nullptr);
    a->AttachChild(b);
    // This attach is refused because a is already b's parent, so both parents stay as they were.
    b->AttachChild(a);
    EXPECT_EQ(a->GetParentNode(), ip->GetRootNode());
    EXPECT_EQ(b->GetParentNode(), a);
    // Attaching a node to itself is refused as well, so a keeps only b as its child.
    a->AttachChild(a);
    EXPECT_EQ(a->NumberOfChildren(), 1);
}

TEST_F(HostNode, ObjectTransformAppliesTheOffsetFirst) {
    INode* n = ip->CreateObjectNode(new TestMeshObject);
    // Points multiply as row vectors on the left, so this matrix rotates 90 degrees about Z first
    // and then translates by (0,0,3).
    n->SetNodeTM(0, RotateZMatrix(float(M_PI / 2)) * TransMatrix(Point3(0, 0, 3)));
    n->SetObjOffsetPos(Point3(1, 0, 0));
    // The origin is first moved by the offset to (1,0,0), then rotated to (0,1,0), then translated
    // to (0,1,3); the offset applies before the node transform.
    const Point3 p = Point3(0, 0, 0) * n->GetObjectTM(0);
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    EXPECT_NEAR(p.z, 3.0f, 1e-6f);
    // With only a plain object, the transform after WSM matches the object transform.
    EXPECT_EQ(n->GetObjTMAfterWSM(0), n->GetObjectTM(0));
    // The object offset changes only the object transform; the node transform keeps its own
    // translation.
    EXPECT_EQ(n->GetNodeTM(0).GetTrans(), Point3(0, 0, 3));
}

TEST_F(HostNode, KeyedTransformsInterpolateAndNarrowTheValidity) {
    INode* n = ip->CreateObjectNode(new TestMeshObject);
    Interval v = FOREVER;
    n->GetNodeTM(0, &v);
    // An unkeyed transform leaves the interval untouched.
    EXPECT_EQ(v, FOREVER); // constant
    AnimateOn();
    n->SetNodeTM(0, TransMatrix(Point3(0, 0, 0)));
    n->SetNodeTM(160, TransMatrix(Point3(16, 0, 0)));
    AnimateOff();
    EXPECT_EQ(n->NumNodeTMKeys(), 2);
    struct Case {
        TimeValue t;
        float x;
        Interval valid;
    } cases[] = {
        {-50, 0, Interval(TIME_NegInfinity, 0)},
        {0, 0, Interval(TIME_NegInfinity, 0)},
        {40, 4, Interval(40, 40)},
        {160, 16, Interval(160, TIME_PosInfinity)},
        {999, 16, Interval(160, TIME_PosInfinity)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        Interval iv = FOREVER;
        EXPECT_FLOAT_EQ(n->GetNodeTM(c.t, &iv).GetTrans().x, c.x);
        EXPECT_EQ(iv, c.valid);
    }
    // Keys further apart than a TimeValue can count interpolate all the same.
    INode* wide = ip->CreateObjectNode(new TestMeshObject);
    AnimateOn();
    // The two key times are 3215758336 ticks apart, which is more than a 32-bit TimeValue can
    // hold.
    wide->SetNodeTM(-1566399838, TransMatrix(Point3(0, 0, 0)));
    wide->SetNodeTM(1649358498, TransMatrix(Point3(16, 0, 0)));
    AnimateOff();
    const float x = wide->GetNodeTM(0).GetTrans().x;
    // Time 0 is 1566399838 ticks after the first key, so x = 16 * 1566399838 / 3215758336, about
    // 7.79.
    EXPECT_NEAR(x, 16.0 * 1566399838.0 / 3215758336.0, 1e-4);
    // With keys, setting a transform outside animate mode adds a key too.
    n->SetNodeTM(320, TransMatrix(Point3(0, 0, 0)));
    EXPECT_EQ(n->NumNodeTMKeys(), 3);
    // A child's validity includes its parent's.
    INode* child = ip->CreateObjectNode(nullptr);
    n->AttachChild(child);
    Interval iv = FOREVER;
    // The child's own transform is constant, but its parent is keyed at 0 and 160, so time 100
    // falls between keys and the interval shrinks to that instant.
    child->GetNodeTM(100, &iv);
    EXPECT_EQ(iv, Interval(100, 100));
}

TEST_F(HostNode, TransformChangesNotifyTheNodesDependents) {
    INode* n = ip->CreateObjectNode(nullptr);
    INode* child = ip->CreateObjectNode(nullptr);
    n->AttachChild(child);
    // The watchers are made after the attach, so they record only the messages from the transform
    // change.
    RecordingDependent watchParent(n), watchChild(child);
    n->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));
    EXPECT_EQ(watchParent.Count(REFMSG_CHANGE), 1);
    // Moving the parent also sends one change to the child's dependents, and its part is PART_TM.
    EXPECT_EQ(watchChild.Count(REFMSG_CHANGE), 1);
    EXPECT_EQ(watchChild.Messages()[0].part, PART_TM);
}

TEST_F(HostNode, EvalWorldStateHandsOutTheObjectOrPassesItsFailureOn) {
    auto* obj = new TestMeshObject;
    // The validity function makes each evaluation at t valid over [t, t+9], so an evaluation at 5
    // is valid over [5,14].
    obj->SetValidityFunction([](TimeValue t) { return Interval(t, t + 9); });
    INode* n = ip->CreateObjectNode(obj);
    const ObjectState& os = n->EvalWorldState(5);
    EXPECT_EQ(os.obj, obj);
    EXPECT_EQ(os.Validity(5), Interval(5, 14));
    // One call to EvalWorldState leads to exactly one evaluation of the object.
    EXPECT_EQ(obj->EvalCount(), 1);
    obj->SetFailing(true);
    // A failing object throws, and the node lets the exception through rather than returning an
    // empty state.
    EXPECT_THROW(n->EvalWorldState(5), std::runtime_error);
    BOOL del = FALSE;
    EXPECT_THROW(obj->GetRenderMesh(0, n, del), std::runtime_error);
    // A node without an object evaluates to a state with a null object.
    EXPECT_EQ(ip->CreateObjectNode(nullptr)->EvalWorldState(0).obj, nullptr);
    // A default ObjectState has no object, and its validity is empty rather than FOREVER.
    EXPECT_TRUE(ObjectState().Validity(0).Empty());
}

TEST_F(HostNode, TestMeshObjectsBuildTheirMeshAtEachTime) {
    TestMeshObject obj;
    obj.SetMeshFunction([](TimeValue t) {
        Mesh m;
        m.setNumVerts(1);
        m.setVert(0, Point3(float(t), 0.0f, 0.0f));
        return m;
    });
    obj.SetValidityFunction([](TimeValue t) { return Interval(t, t); });
    BOOL del = FALSE;
    // Each request builds a fresh mesh from the mesh function at that time. del comes back TRUE,
    // so the caller owns the mesh and must delete it.
    Mesh* m = obj.GetRenderMesh(80, nullptr, del);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(del);
    EXPECT_EQ(m->getVert(0), Point3(80, 0, 0));
    delete m;
    // Converting to a mesh object builds the mesh again at 160 and carries the object's validity
    // at that time.
    Object* tri = obj.ConvertToType(160, triObjectClassID);
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(static_cast<TriObject*>(tri)->GetMesh().getVert(0), Point3(160, 0, 0));
    EXPECT_EQ(tri->ObjectValidity(160), Interval(160, 160));
    tri->DeleteThis();
    // A class it cannot convert to gives nullptr.
    EXPECT_EQ(obj.ConvertToType(0, Class_ID(1, 1)), nullptr);
    // Two meshes were built, one by the render mesh at 80 and one by the conversion at 160; the
    // refused conversion built none.
    EXPECT_EQ(obj.MeshCount(), 2);
    Box3 b;
    // The box is taken from the mesh built at time 40, so its minimum corner sits at x=40.
    obj.GetDeformBBox(40, b);
    EXPECT_EQ(b.Min(), Point3(40, 0, 0));
}

TEST_F(HostNode, GeometryConvertsToAMeshByDefault) {
    // An object that knows only how to convert to a mesh object.
    struct Converting : GeomObject {
        ObjectState Eval(TimeValue) override { return ObjectState(this); }
        int CanConvertToType(Class_ID c) override { return c == triObjectClassID; }
        Object* ConvertToType(TimeValue, Class_ID) override {
            auto* t = new TriObject;
            t->mesh.setNumVerts(3);
            return t;
        }
        RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
            return REF_SUCCEED;
        }
    } conv;
    BOOL del = FALSE;
    // The default goes through ConvertToType, and the converted mesh, here 3 vertices, comes back
    // with del TRUE so the caller frees it.
    Mesh* m = conv.GetRenderMesh(0, nullptr, del);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(del);
    EXPECT_EQ(m->getNumVerts(), 3);
    delete m;
    // A mesh object hands out its own mesh.
    TriObject tri;
    tri.mesh.setNumVerts(2);
    // A TriObject returns a pointer to its own mesh with del FALSE, so the caller must not delete
    // it.
    EXPECT_EQ(tri.GetRenderMesh(0, nullptr, del), &tri.mesh);
    EXPECT_FALSE(del);
    // Objects that cannot convert have no mesh.
    struct Plain : GeomObject {
        ObjectState Eval(TimeValue) override { return ObjectState(this); }
        RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
            return REF_SUCCEED;
        }
    } plain;
    // This object cannot convert to a mesh object, so the default GetRenderMesh yields nullptr.
    EXPECT_EQ(plain.GetRenderMesh(0, nullptr, del), nullptr);
    EXPECT_EQ(plain.SuperClassID(), GEOMOBJECT_CLASS_ID);
}

TEST_F(HostNode, ObjectChangesReachTheNodesDependents) {
    auto* obj = new TestMeshObject;
    INode* n = ip->CreateObjectNode(obj);
    RecordingDependent watch(n);
    // A change sent by the object is passed on to whatever depends on its node.
    obj->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
    EXPECT_EQ(watch.Count(REFMSG_CHANGE), 1);
}

TEST_F(HostNode, DeletingANodeTellsDependentsAndReparentsItsChildren) {
    auto* obj = new TestMeshObject;
    INode* parent = ip->CreateObjectNode(nullptr);
    INode* n = ip->CreateObjectNode(obj);
    INode* child = ip->CreateObjectNode(nullptr);
    parent->AttachChild(n);
    // n is attached to parent before its transform is set, and child is attached to n before its
    // own, so both are world placements.
    n->SetNodeTM(0, TransMatrix(Point3(3, 0, 0)));
    n->AttachChild(child);
    child->SetNodeTM(0, TransMatrix(Point3(4, 4, 4)));
    ip->SelectNode(n);
    RecordingDependent watch(n);
    RecordingDependent watchObject(obj);

    // Deleting n should notify its dependents once, clear their reference, drop n from the
    // selection, and move child up to parent while keeping its world position (4,4,4).
    ip->DeleteNode(n);
    EXPECT_EQ(watch.Count(REFMSG_TARGET_DELETED), 1);
    EXPECT_EQ(watch.GetReference(0), nullptr);
    EXPECT_EQ(child->GetParentNode(), parent);
    EXPECT_EQ(child->GetNodeTM(0).GetTrans(), Point3(4, 4, 4));
    EXPECT_EQ(ip->GetSelNodeCount(), 0);
    // The object is still held by watchObject, so it lives on.
    EXPECT_EQ(watchObject.Count(REFMSG_TARGET_DELETED), 0);
    EXPECT_EQ(watchObject.GetReference(0), obj);
}

TEST_F(HostNode, DroppingTheLastReferenceToANodeDoesNotDeleteIt) {
    INode* n = ip->CreateObjectNode(nullptr);
    { RecordingDependent watch(n); }
    // The node is still the root's first child and can still be found by name, so releasing a
    // reference does not delete a node.
    EXPECT_EQ(ip->GetRootNode()->GetChildNode(0), n);
    EXPECT_EQ(ip->GetINodeByName(n->GetName()), n);
}

TEST_F(HostNode, NodesAreNamedAfterTheirObject) {
    INode* a = ip->CreateObjectNode(new TestMeshObject);
    INode* b = ip->CreateObjectNode(new TestMeshObject);
    // Names come from the object followed by a two-digit counter. The counts start at 01 only
    // because SetUp reset the scene.
    EXPECT_STREQ(a->GetName(), "TestMesh01");
    EXPECT_STREQ(b->GetName(), "TestMesh02");
    EXPECT_EQ(ip->GetINodeByName("TestMesh02"), b);
    EXPECT_EQ(ip->GetINodeByName("nothing"), nullptr);
}

TEST_F(HostNode, SelectionKeepsOrderAndClears) {
    INode* a = ip->CreateObjectNode(nullptr);
    INode* b = ip->CreateObjectNode(nullptr);
    ip->SelectNode(a);
    // A second argument of 0 adds to the selection. Selecting b a second time, on the next line,
    // does not add it again.
    ip->SelectNode(b, 0);
    ip->SelectNode(b, 0); // already selected
    ASSERT_EQ(ip->GetSelNodeCount(), 2);
    EXPECT_EQ(ip->GetSelNode(0), a);
    EXPECT_EQ(ip->GetSelNode(1), b);
    // An index past the end gives nullptr.
    EXPECT_EQ(ip->GetSelNode(2), nullptr);
    EXPECT_TRUE(a->Selected());
    // The default call replaces the whole selection, so a is deselected.
    ip->SelectNode(b); // clears first
    EXPECT_EQ(ip->GetSelNodeCount(), 1);
    EXPECT_FALSE(a->Selected());
    ip->ClearNodeSelection();
    EXPECT_FALSE(b->Selected());
    // The root node cannot be selected.
    ip->SelectNode(ip->GetRootNode());
    EXPECT_EQ(ip->GetSelNodeCount(), 0);
}

TEST_F(HostNode, DisplayStateAndMaterial) {
    INode* n = ip->CreateObjectNode(nullptr);
    n->Freeze(TRUE);
    n->Hide(TRUE);
    n->SetWireColor(RGB(1, 2, 3));
    EXPECT_FALSE(n->Dependent());
    n->SetDependent(TRUE);
    EXPECT_TRUE(n->IsFrozen());
    EXPECT_TRUE(n->IsHidden());
    EXPECT_TRUE(n->Dependent());
    // RGB puts red in the low byte, so RGB(1,2,3) packs to 0x030201.
    EXPECT_EQ(n->GetWireColor(), 0x030201u);
    struct TestMtl : Mtl {
        RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
            return REF_SUCCEED;
        }
    };
    auto* m = new TestMtl;
    n->SetMtl(m);
    EXPECT_EQ(n->GetMtl(), m);
    // Clearing the material drops the node's reference, which was the only one to m.
    n->SetMtl(nullptr); // the node held the only reference
    EXPECT_EQ(n->GetMtl(), nullptr);
}

// ObjectState is checked on its own here, so no scene fixture is needed.
TEST(HostObjectState, KeepsItsOwnCopyOfTheObjectsTransform) {
    ObjectState os;
    EXPECT_EQ(os.GetTM(), nullptr);
    EXPECT_EQ(os.tmValid(), FOREVER);
    Matrix3 shear;
    shear.SetRow(1, Point3(0.0f, 0.6f, -0.8f));
    os.SetTM(&shear, Interval(10, 10));
    // Changing the source matrix after SetTM leaves the stored transform alone, so SetTM stores a
    // copy, not the pointer.
    shear.SetRow(1, Point3(0.0f, 1.0f, 0.0f));
    ASSERT_NE(os.GetTM(), nullptr);
    EXPECT_EQ(os.GetTM()->GetRow(1), Point3(0.0f, 0.6f, -0.8f));
    EXPECT_EQ(os.tmValid(), Interval(10, 10));
    const ObjectState copy = os;
    // Clearing the transform also resets its validity to FOREVER, whatever interval is passed in.
    os.SetTM(nullptr, Interval(10, 10));
    EXPECT_EQ(os.GetTM(), nullptr);
    EXPECT_EQ(os.tmValid(), FOREVER);
    // The copy made before the clear still has its transform, so copies do not share the stored
    // matrix.
    ASSERT_NE(copy.GetTM(), nullptr);
    EXPECT_EQ(copy.GetTM()->GetRow(1), Point3(0.0f, 0.6f, -0.8f));
}

} // namespace
