// The interface registry: lookup by all 64 bits, newest first, removal of one node, release of
// owned faces oldest first when the registry goes.
#include "standins/qrender/InterfaceRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Set only for the length of one test, to a vector local to that test, and reset to nullptr before
// that vector goes away; while null, releases are not logged.
std::vector<std::string>* releaseLog = nullptr;

// A face with a fixed 64-bit id and an owner that can be set later. Its release records its name
// in releaseLog, if that is set, and then runs the base release, which hands the face to its
// owner.
class NamedFace : public PluginInterface {
public:
    NamedFace(std::string name, PluginInterfaceID id, PluginBase* owner = nullptr)
        : name_(std::move(name)), id_(id), owner_(owner) {}
    PluginInterfaceID getInterfaceID() override { return id_; }
    PluginBase* getPluginBase() override { return owner_; }
    void release() override {
        if (releaseLog)
            releaseLog->push_back(name_);
        PluginInterface::release();
    }
    void setOwner(PluginBase* owner) { owner_ = owner; }

private:
    std::string name_;
    PluginInterfaceID id_;
    PluginBase* owner_;
};

// A registry that records what is given back to it.
class RecordingRegistry : public PluginBase {
public:
    // Keeps every face handed back, in order, so a test can check which face reached the owner's
    // hook.
    void releaseInterface(PluginInterface* iface) override { returned.push_back(iface); }
    std::vector<PluginInterface*> returned;
};

TEST(PluginBase, LookupCases) {
    // low and high share the low 32 bits 0xFFFF0002 and differ only in bit 32; older and newer
    // share one id, so the order of registration decides which of them a lookup finds.
    NamedFace low("low", 0x00000000FFFF0002ull);
    NamedFace high("high", 0x00000001FFFF0002ull);
    NamedFace older("older", 2006100601ull);
    NamedFace newer("newer", 2006100601ull);
    PluginBase registry;
    EXPECT_EQ(registry.findInterface(0xFFFF0002ull), nullptr) << "empty registry";

    // addInterface returns 1 for each registration in these tests, including a repeat of the same
    // face.
    ASSERT_EQ(registry.addInterface(&high, 0), 1);
    EXPECT_EQ(registry.findInterface(0xFFFF0002ull), nullptr) << "low 32 bits alone do not match";
    ASSERT_EQ(registry.addInterface(&low, 0), 1);
    ASSERT_EQ(registry.addInterface(&older, 0), 1);
    ASSERT_EQ(registry.addInterface(&newer, 0), 1);

    struct Case {
        PluginInterfaceID id;
        PluginInterface* expected;
    } cases[] = {
        {0x00000000FFFF0002ull, &low},    {0x00000001FFFF0002ull, &high}, {2006100601ull, &newer},
        {0x00000002FFFF0002ull, nullptr}, {0xFFFF0003ull, nullptr},       {0ull, nullptr},
    };
    // Only the exact 64-bit ids match. The shared id 2006100601 gives newer, the face added last,
    // so lookup walks from the newest node. 0x2FFFF0002, 0xFFFF0003 and 0 were never added, so
    // each gives nullptr.
    for (const Case& c : cases)
        EXPECT_EQ(registry.findInterface(c.id), c.expected) << std::hex << c.id;
}

TEST(PluginBase, RemoveTakesTheNodeNearestTheHeadOnly) {
    NamedFace face("face", 7);
    NamedFace other("other", 7);
    PluginBase registry;
    // Added newest first, the list reads face, other, face.
    registry.addInterface(&face, 0);
    registry.addInterface(&other, 0);
    registry.addInterface(&face, 0);

    EXPECT_EQ(registry.findInterface(7), &face);
    // Only the head node goes, although face is also registered a third node down.
    EXPECT_EQ(registry.removeInterface(&face), 1);
    EXPECT_EQ(registry.findInterface(7), &other) << "the head node went, the rest stayed";
    EXPECT_EQ(registry.removeInterface(&other), 1);
    EXPECT_EQ(registry.findInterface(7), &face) << "the second registration of face stays";
    EXPECT_EQ(registry.removeInterface(&face), 1);
    EXPECT_EQ(registry.findInterface(7), nullptr);
    // Once no node holds face, removal returns 0.
    EXPECT_EQ(registry.removeInterface(&face), 0);
}

TEST(PluginBase, RemovingAFaceNeverAddedChangesNothing) {
    NamedFace a("a", 1), b("b", 2), stranger("stranger", 1);
    PluginBase registry;
    registry.addInterface(&a, 1);
    registry.addInterface(&b, 0);
    // stranger shares id 1 with a but is a different object, so removal matches by pointer, finds
    // nothing and leaves both lookups as they were.
    EXPECT_EQ(registry.removeInterface(&stranger), 0);
    EXPECT_EQ(registry.findInterface(1), &a);
    EXPECT_EQ(registry.findInterface(2), &b);
}

TEST(PluginBase, RemovedFaceIsNotReleased) {
    std::vector<std::string> log;
    releaseLog = &log;
    NamedFace owned("owned", 1);
    {
        PluginBase registry;
        // The second argument 1 marks the face as owned, but removing it before the registry is
        // destroyed means it is never released.
        registry.addInterface(&owned, 1);
        EXPECT_EQ(registry.removeInterface(&owned), 1);
    }
    releaseLog = nullptr;
    EXPECT_TRUE(log.empty());
}

TEST(PluginBase, DestructionReleasesOwnedFacesOldestFirst) {
    std::vector<std::string> log;
    releaseLog = &log;
    NamedFace first("first", 1), second("second", 2), third("third", 3), fourth("fourth", 4),
        fifth("fifth", 5);
    {
        PluginBase registry;
        // The owner is set so that each release reaches the registry's own releaseInterface.
        for (NamedFace* f : {&first, &second, &third, &fourth, &fifth})
            f->setOwner(&registry);
        // Faces added with 1 (first, third, fifth) are owned. The log keeps their order of
        // addition, even though lookup walks the list newest first.
        registry.addInterface(&first, 1);
        registry.addInterface(&second, 0);
        registry.addInterface(&third, 1);
        registry.addInterface(&fourth, 0);
        registry.addInterface(&fifth, 1);
        // The base's releaseInterface does nothing, so the stack objects survive (a deletion
        // would be caught by the sanitiser build).
    }
    releaseLog = nullptr;
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third", "fifth"}));
}

TEST(PluginBase, ReleaseGoesToTheOwnersHook) {
    RecordingRegistry owner;
    NamedFace face("face", 1, &owner);
    NamedFace orphan("orphan", 2, nullptr);
    // Only face has an owner, so owner.returned gets exactly one entry.
    face.release();
    orphan.release(); // no owner: nothing to call
    ASSERT_EQ(owner.returned.size(), 1u);
    EXPECT_EQ(owner.returned[0], &face);
    EXPECT_EQ(face.reservedQuery(), 0);
}

} // namespace
