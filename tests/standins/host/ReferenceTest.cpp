// References, dependents, notifications, auto-deletion and cloning.
#include <gtest/gtest.h>

#include "tests/support/TestObjects.h"

namespace {

// A target that counts how often it was destroyed and can refer to other targets.
class Thing : public ReferenceTarget {
public:
    // deaths may be null, and then destruction is not counted. Clones share the same counter.
    explicit Thing(int* deaths = nullptr, int v = 0) : value(v), deaths_(deaths) {}
    ~Thing() override {
        if (deaths_)
            ++*deaths_;
    }
    int value;
    // Two reference slots, both null at first, matching NumRefs() returning 2.
    std::vector<RefTargetHandle> refs = std::vector<RefTargetHandle>(2, nullptr);
    // Returned from every notification. Tests switch it to REF_STOP to halt propagation at this
    // target.
    RefResult answer = REF_SUCCEED;
    // Counts only REFMSG_CHANGE: the comparison adds 1 or 0.
    int changes = 0;

    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override { return refs[size_t(i)]; }
    void SetReference(int i, RefTargetHandle t) override { refs[size_t(i)] = t; }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage m) override {
        changes += m == REFMSG_CHANGE;
        return answer;
    }
    // The copy shares the death counter and value. Each reference is cloned through remap, so a
    // target reached by two paths is cloned once, and a null slot stays null. BaseClone runs after
    // the references are set on the copy.
    ReferenceTarget* Clone(RemapDir& remap) override {
        auto* c = new Thing(deaths_, value);
        for (int i = 0; i < 2; ++i)
            c->ReplaceReference(i, remap.CloneRef(refs[size_t(i)]));
        BaseClone(this, c, remap);
        return c;
    }

private:
    int* deaths_;
};

// The chain is leaf, then middle (slot 0), then top, plus a second dependent, direct, on leaf.
TEST(HostReferences, ChangeMessagesReachDependentsAndPropagate) {
    int deaths = 0;
    auto* leaf = new Thing(&deaths);
    auto* middle = new Thing(&deaths);
    middle->ReplaceReference(0, leaf);
    RecordingDependent top(middle);
    RecordingDependent direct(leaf);

    // middle hears the change and passes it on to top, naming itself as the target.
    leaf->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
    EXPECT_EQ(middle->changes, 1);
    ASSERT_EQ(top.Count(REFMSG_CHANGE), 1);
    EXPECT_EQ(top.Messages()[0].target, middle); // each level names its own target
    EXPECT_EQ(top.Messages()[0].part, PART_GEOM);
    ASSERT_EQ(direct.Count(REFMSG_CHANGE), 1);
    EXPECT_EQ(direct.Messages()[0].target, leaf);

    // REF_STOP ends the journey at that dependent.
    middle->answer = REF_STOP;
    leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    // middle is still told; only top, beyond it, misses the message.
    EXPECT_EQ(middle->changes, 2);
    EXPECT_EQ(top.Count(REFMSG_CHANGE), 1);
    // Without propagation only the direct dependents hear of it.
    middle->answer = REF_SUCCEED;
    // NOTIFY_ALL applies no class filter, and the final FALSE turns off propagation past the
    // direct dependents.
    leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE, NOTIFY_ALL, FALSE);
    EXPECT_EQ(middle->changes, 3);
    EXPECT_EQ(top.Count(REFMSG_CHANGE), 1);
}

TEST(HostReferences, DroppingTheLastReferenceDeletesTheTarget) {
    int deaths = 0;
    auto* t = new Thing(&deaths);
    RecordingDependent a(t), b(t);
    EXPECT_EQ(t->NumDependents(), 2);
    // Dropping one of two references leaves the target alive and clears a's slot.
    a.DeleteReference(0);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(a.GetReference(0), nullptr);
    // Replacing the last reference with null deletes the target.
    b.ReplaceReference(0, nullptr);
    EXPECT_EQ(deaths, 1);
}

TEST(HostReferences, ReplacingWithoutDeleteKeepsTheOldTarget) {
    int deaths = 0;
    auto* t = new Thing(&deaths);
    RecordingDependent a(t);
    // The FALSE argument keeps the old target alive even though no dependents remain. The caller
    // must then DeleteThis it.
    a.ReplaceReference(0, nullptr, FALSE);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(t->NumDependents(), 0);
    t->DeleteThis();
    EXPECT_EQ(deaths, 1);
}

TEST(HostReferences, DeletingATargetTellsAndClearsItsDependents) {
    auto* t = new Thing;
    RecordingDependent a(t);
    Thing holder;
    // holder is a stack Thing that refers to t through slot 1, so deletion must clear a Thing's
    // slot as well as a RecordingDependent's.
    holder.ReplaceReference(1, t);
    t->DeleteThis();
    EXPECT_EQ(a.Count(REFMSG_TARGET_DELETED), 1);
    EXPECT_EQ(a.GetReference(0), nullptr);
    EXPECT_EQ(holder.refs[1], nullptr);
    EXPECT_EQ(a.HeldReference(0), nullptr);
}

TEST(HostReferences, DestroyingAMakerReleasesWhatItHeld) {
    int deaths = 0;
    auto* shared = new Thing(&deaths);
    auto* own = new Thing(&deaths);
    RecordingDependent keeper(shared);
    {
        // maker lives only in this block. Its destruction releases both references: own loses its
        // only dependent and is deleted, while shared survives through keeper.
        Thing maker;
        maker.ReplaceReference(0, shared);
        maker.ReplaceReference(1, own);
        EXPECT_EQ(shared->NumDependents(), 2);
    }
    EXPECT_EQ(deaths, 1); // own went with its only maker
    EXPECT_EQ(shared->NumDependents(), 1);
}

TEST(HostReferences, ADependentMayDropItsReferenceWhileBeingTold) {
    int deaths = 0;
    auto* t = new Thing(&deaths);
    struct Dropper : RecordingDependent {
        using RecordingDependent::RecordingDependent;
        RefResult NotifyRefChanged(const Interval& i, RefTargetHandle h, PartID& p,
                                   RefMessage m) override {
            RecordingDependent::NotifyRefChanged(i, h, p, m);
            // The reference is dropped in the middle of the notification loop, yet second is still
            // told.
            DeleteReference(0);
            return REF_SUCCEED;
        }
    };
    Dropper first(t);
    RecordingDependent second(t);
    t->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    EXPECT_EQ(first.Count(REFMSG_CHANGE), 1);
    EXPECT_EQ(second.Count(REFMSG_CHANGE), 1);
    EXPECT_EQ(deaths, 0);
    // first's drop left second as the only holder, so this drop deletes t.
    second.DeleteReference(0); // the last one: now it goes
    EXPECT_EQ(deaths, 1);
}

TEST(HostReferences, TheLastDependentLeavingDuringANotificationDeletesAfterIt) {
    int deaths = 0;
    auto* t = new Thing(&deaths);
    struct Dropper : RecordingDependent {
        using RecordingDependent::RecordingDependent;
        RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
            // The only dependent drops its reference while being told. The test shows the target
            // is gone once NotifyDependents returns.
            DeleteReference(0);
            return REF_SUCCEED;
        }
    };
    Dropper only(t);
    t->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    EXPECT_EQ(deaths, 1);
}

TEST(HostReferences, CloneThroughARemapClonesASharedTargetOnce) {
    int deaths = 0;
    auto* shared = new Thing(&deaths, 7);
    auto* root = new Thing(&deaths, 1);
    auto* left = new Thing(&deaths, 2);
    auto* right = new Thing(&deaths, 3);
    // A diamond: root refers to left and right, and both refer to shared.
    left->ReplaceReference(0, shared);
    right->ReplaceReference(0, shared);
    root->ReplaceReference(0, left);
    root->ReplaceReference(1, right);
    RecordingDependent keepOriginal(root);

    auto* copy = static_cast<Thing*>(CloneRefHierarchy(root));
    RecordingDependent keepCopy(copy);
    ASSERT_NE(copy, root);
    auto* cl = static_cast<Thing*>(copy->refs[0]);
    auto* cr = static_cast<Thing*>(copy->refs[1]);
    ASSERT_NE(cl, left);
    EXPECT_EQ(cl->value, 2);
    EXPECT_EQ(cr->value, 3);
    EXPECT_NE(cl->refs[0], shared);
    // Both cloned branches point to one copy of shared, not to the original and not to two copies.
    EXPECT_EQ(cl->refs[0], cr->refs[0]);
    EXPECT_EQ(static_cast<Thing*>(cl->refs[0])->value, 7);

    RemapDir remap;
    // A fresh remap maps null to null.
    EXPECT_EQ(remap.CloneRef(nullptr), nullptr);
    // The copy's root, two branches and shared copy (four targets) go with this reference. The
    // originals stay alive through keepOriginal.
    keepCopy.DeleteReference(0);
    EXPECT_EQ(deaths, 4); // the copy's four targets went together
}

TEST(HostReferences, NotificationsCanBeLimitedToASuperClass) {
    auto* t = new Thing;
    struct Geom : RecordingDependent {
        using RecordingDependent::RecordingDependent;
        SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    };
    Geom g(t);
    RecordingDependent other(t);
    // Only dependents whose SuperClassID matches the filter are told.
    t->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE, GEOMOBJECT_CLASS_ID);
    EXPECT_EQ(g.Count(REFMSG_CHANGE), 1);
    EXPECT_EQ(other.Count(REFMSG_CHANGE), 0);
}

} // namespace
