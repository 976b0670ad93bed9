// Parameter blocks: typed values by id, keys and validity, notifications, reset, clone.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "BlockFixture.h"
#include "tests/support/TestTexmaps.h"

namespace {

using namespace hosttest;

// pb is declared after ob and is set from it, so ob is built first; putting them in the other
// order would read an unbuilt block.
class HostParamBlock : public ::testing::Test {
protected:
    void SetUp() override { ip->ResetScene(); }
    void TearDown() override {
        AnimateOff();
        ip->ResetScene();
    }
    Interface* ip = GetCOREInterface();
    OwnedBlock ob;
    IParamBlock2* pb = ob.pb();
};

TEST_F(HostParamBlock, AutomaticBlockHasTheDescriptorsDefaults) {
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->ID(), 7);
    EXPECT_EQ(pb->NumParams(), 14);
    EXPECT_EQ(pb->GetOwner(), ob.owner);
    EXPECT_EQ(pb->GetInt(p_count), 3);
    EXPECT_FLOAT_EQ(pb->GetFloat(p_size), 2.5f);
    EXPECT_EQ(pb->GetColor(p_tint), Color(1, 0, 0));
    EXPECT_EQ(pb->GetInt(p_on), 1);
    EXPECT_EQ(pb->GetTexmap(p_map), nullptr);
    EXPECT_EQ(pb->GetINode(p_node), nullptr);
    EXPECT_STREQ(pb->GetStr(p_label), "abc");
    EXPECT_EQ(pb->GetAColor(p_fog), AColor(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(pb->GetPoint3(p_where), Point3(1, 2, 3));
    EXPECT_EQ(pb->GetTimeValue(p_when), 160);
    EXPECT_EQ(pb->GetParameterType(p_dist), TYPE_WORLD);
    // An unknown parameter id reports type -1.
    EXPECT_EQ(pb->GetParameterType(99), -1);
    // A new block has not notified anyone yet, so the last notified id is -1.
    EXPECT_EQ(pb->LastNotifyParamID(), -1);
}

TEST_F(HostParamBlock, ValuesOfEveryTypeRoundTripById) {
    auto* map = new ConstantTexmap(AColor(1, 1, 1));
    INode* node = ip->CreateObjectNode(nullptr);
    EXPECT_TRUE(pb->SetValue(p_count, 0, 7));
    EXPECT_TRUE(pb->SetValue(p_size, 0, 0.25f));
    // A double is accepted for the world-distance parameter p_dist and read back as a float.
    EXPECT_TRUE(pb->SetValue(p_dist, 0, 12.5));
    EXPECT_TRUE(pb->SetValue(p_tint, 0, Color(0, 0.5f, 1)));
    EXPECT_TRUE(pb->SetValue(p_on, 0, FALSE));
    EXPECT_TRUE(pb->SetValue(p_map, 0, static_cast<Texmap*>(map)));
    EXPECT_TRUE(pb->SetValue(p_node, 0, node));
    EXPECT_TRUE(pb->SetValue(p_label, 0, "hello"));
    EXPECT_TRUE(pb->SetValue(p_fog, 0, AColor(1, 2, 3, 4)));
    EXPECT_TRUE(pb->SetValue(p_where, 0, Point3(-1, 0, 1)));
    EXPECT_TRUE(pb->SetValue(p_when, 0, 4800));

    EXPECT_EQ(pb->GetInt(p_count, 100), 7);
    EXPECT_FLOAT_EQ(pb->GetFloat(p_size), 0.25f);
    EXPECT_FLOAT_EQ(pb->GetFloat(p_dist), 12.5f);
    EXPECT_EQ(pb->GetColor(p_tint), Color(0, 0.5f, 1));
    // Reading a Color as an AColor adds an alpha of 1.
    EXPECT_EQ(pb->GetAColor(p_tint), AColor(0, 0.5f, 1, 1));
    EXPECT_EQ(pb->GetInt(p_on), 0);
    EXPECT_EQ(pb->GetTexmap(p_map), map);
    EXPECT_EQ(pb->GetReference(pb->IDtoIndex(p_map)), map);
    EXPECT_EQ(pb->GetINode(p_node), node);
    EXPECT_STREQ(pb->GetStr(p_label), "hello");
    EXPECT_EQ(pb->GetAColor(p_fog), AColor(1, 2, 3, 4));
    EXPECT_EQ(pb->GetPoint3(p_where), Point3(-1, 0, 1));
    EXPECT_EQ(pb->GetTimeValue(p_when), 4800);
}

TEST_F(HostParamBlock, IntegersAndFloatsConvertOtherKindsDoNot) {
    EXPECT_TRUE(pb->SetValue(p_size, 0, 3)); // int into a float parameter
    EXPECT_FLOAT_EQ(pb->GetFloat(p_size), 3.0f);
    EXPECT_EQ(pb->GetInt(p_size), 3);
    // Float to int truncates toward zero, so 4.75 becomes 4; the next case shows -4.75 becoming
    // -4.
    EXPECT_TRUE(pb->SetValue(p_count, 0, 4.75f)); // float into an int parameter: truncated
    EXPECT_EQ(pb->GetInt(p_count), 4);
    EXPECT_FALSE(pb->SetValue(p_count, 0, "text"));
    EXPECT_FALSE(pb->SetValue(p_label, 0, 3));
    // The root node is not a texmap, so it is refused for p_map.
    EXPECT_FALSE(pb->SetValue(p_map, 0, ip->GetRootNode()));
    EXPECT_FALSE(pb->SetValue(p_tint, 0, 1.0f));
    EXPECT_FALSE(pb->SetValue(99, 0, 1));
    Interval iv = FOREVER;
    INode* n = nullptr;
    // Reading the texmap slot as an INode fails, so reads check the stored kind as well.
    EXPECT_FALSE(pb->GetValue(p_map, 0, n, iv));
    float f = 0;
    EXPECT_FALSE(pb->GetValue(99, 0, f, iv));
    EXPECT_EQ(pb->GetTexmap(99), nullptr);
}

TEST_F(HostParamBlock, FloatsBeyondTheIntegersSaturateAndNaNReadsAsZero) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int expected;
    } cases[] = {
        {-4.75f, -4},
        {2147483520.0f, 2147483520},
        {1e20f, INT_MAX},
        {inf, INT_MAX},
        {-1e20f, INT_MIN},
        {-inf, INT_MIN},
        {-2147483648.0f, INT_MIN},
        {std::nanf(""), 0},
    };
    for (const Case& c : cases) {
        // Into an integer parameter, and read from a float parameter as an integer.
        ASSERT_TRUE(pb->SetValue(p_count, 0, c.value));
        EXPECT_EQ(pb->GetInt(p_count), c.expected) << c.value;
        ASSERT_TRUE(pb->SetValue(p_size, 0, c.value));
        EXPECT_EQ(pb->GetInt(p_size), c.expected) << c.value;
    }
    ParamDef d(0, "n", TYPE_INT, 0, 0);
    // A float default given to an integer parameter saturates in the same way.
    d.Default(1e20f);
    EXPECT_EQ(d.def.i, INT_MAX) << "a float default of an integer parameter";
}

TEST_F(HostParamBlock, SettingNeverClampsToTheRange) {
    EXPECT_TRUE(pb->SetValue(p_count, 0, 1000));
    EXPECT_EQ(pb->GetInt(p_count), 1000);
    EXPECT_TRUE(pb->SetValue(p_count, 0, -5));
    EXPECT_EQ(pb->GetInt(p_count), -5);
    const ParamDef* d = pb->GetDesc()->GetParamDef(p_count);
    ASSERT_NE(d, nullptr);
    // The 1 to 10 range is recorded in the definition but not enforced, so 1000 and -5 were both
    // stored.
    EXPECT_TRUE(d->has_range);
    EXPECT_EQ(d->range_low, 1.0f);
    EXPECT_EQ(d->range_high, 10.0f);
}

TEST_F(HostParamBlock, AnimatedValuesNarrowTheValidityByTime) {
    AnimateOn();
    pb->SetValue(p_size, 0, 0.0f);
    // Float keys interpolate; integer keys at the same times hold their value until the next key.
    pb->SetValue(p_size, 160, 16.0f);
    pb->SetValue(p_steps, 0, 1);
    pb->SetValue(p_steps, 160, 5);
    AnimateOff();
    EXPECT_EQ(pb->GetKeyCount(p_size), 2);
    EXPECT_EQ(pb->GetKeyTime(p_size, 1), 160);
    struct Case {
        TimeValue t;
        float size;
        Interval sizeValid;
        int steps;
        Interval stepsValid;
    } cases[] = {
        {-100, 0, Interval(TIME_NegInfinity, 0), 1, Interval(TIME_NegInfinity, 0)},
        {0, 0, Interval(TIME_NegInfinity, 0), 1, Interval(TIME_NegInfinity, 0)},
        {40, 4, Interval(40, 40), 1, Interval(0, 159)},
        {159, 15.9f, Interval(159, 159), 1, Interval(0, 159)},
        {160, 16, Interval(160, TIME_PosInfinity), 5, Interval(160, TIME_PosInfinity)},
        {800, 16, Interval(160, TIME_PosInfinity), 5, Interval(160, TIME_PosInfinity)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        Interval iv = FOREVER;
        float size = -1;
        ASSERT_TRUE(pb->GetValue(p_size, c.t, size, iv));
        EXPECT_NEAR(size, c.size, 1e-5f);
        EXPECT_EQ(iv, c.sizeValid);
        iv = FOREVER;
        int steps = -1;
        ASSERT_TRUE(pb->GetValue(p_steps, c.t, steps, iv));
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(iv, c.stepsValid);
    }
    // Reading several values narrows one interval step by step.
    Interval iv(0, 1000);
    float f;
    int i;
    pb->GetValue(p_count, 40, i, iv); // constant: no narrowing
    EXPECT_EQ(iv, Interval(0, 1000));
    pb->GetValue(p_steps, 40, i, iv);
    EXPECT_EQ(iv, Interval(0, 159));
    pb->GetValue(p_size, 40, f, iv);
    EXPECT_EQ(iv, Interval(40, 40));
}

TEST_F(HostParamBlock, KeysOnlyForAnimatableParameters) {
    AnimateOn();
    pb->SetValue(p_count, 0, 2);
    // p_count is not animatable, so no keys are made and the second set replaces the value at
    // every time, giving 9 even at time 0.
    pb->SetValue(p_count, 160, 9);
    AnimateOff();
    EXPECT_EQ(pb->GetKeyCount(p_count), 0);
    EXPECT_EQ(pb->GetInt(p_count, 0), 9);
    // Once keyed, an animatable value gets a key even with animate mode off.
    AnimateOn();
    pb->SetValue(p_dist, 0, 1.0f);
    AnimateOff();
    // A key already exists at 0, so this set outside animate mode adds a second key. Halfway, at
    // 160, the value is 1 + (3-1)/2 = 2.
    pb->SetValue(p_dist, 320, 3.0f);
    EXPECT_EQ(pb->GetKeyCount(p_dist), 2);
    EXPECT_FLOAT_EQ(pb->GetFloat(p_dist, 160), 2.0f);
    // Colours interpolate per component.
    AnimateOn();
    pb->SetValue(p_tint, 0, Color(0, 0, 0));
    pb->SetValue(p_tint, 100, Color(1, 0.5f, 0));
    AnimateOff();
    // At 50, halfway, each component is halved: (0.5, 0.25, 0).
    EXPECT_EQ(pb->GetColor(p_tint, 50), Color(0.5f, 0.25f, 0));
}

TEST_F(HostParamBlock, EverySetTellsTheOwnerWhichParameterChanged) {
    pb->SetValue(p_count, 0, 4);
    pb->SetValue(p_on, 0, 0);
    pb->SetValue(p_label, 0, "x");
    EXPECT_EQ(ob.owner->changed, (std::vector<ParamID>{p_count, p_on, p_label}));
    EXPECT_EQ(pb->LastNotifyParamID(), p_label);
    // The block reports each set to its owner, and the owner passes each on to its own dependents,
    // the watcher in ob.
    EXPECT_EQ(ob.keep.Count(REFMSG_CHANGE), 3); // propagated through the owner
    // A set to an unknown id fails and notifies nobody.
    pb->SetValue(99, 0, 1);                     // unknown: nothing
    EXPECT_EQ(ob.owner->changed.size(), 3u);
}

TEST_F(HostParamBlock, AChangedMapReachesTheOwnerAsItsParameter) {
    auto* map = new ConstantTexmap(AColor(0, 0, 0));
    pb->SetValue(p_map, 0, static_cast<Texmap*>(map));
    pb->SetValue(p_count, 0, 5);
    ob.owner->changed.clear();
    // A change inside the referenced map reaches the owner tagged with the id of the parameter
    // that holds it, not with the last id set.
    map->Changed();
    EXPECT_EQ(ob.owner->changed, std::vector<ParamID>{p_map});
    EXPECT_EQ(pb->LastNotifyParamID(), p_map);
}

TEST_F(HostParamBlock, ADeletedNodeLeavesItsParameterEmpty) {
    INode* node = ip->CreateObjectNode(nullptr);
    pb->SetValue(p_node, 0, node);
    ob.owner->changed.clear();
    // Deleting the node clears the slot that held it and reports p_node to the owner.
    ip->DeleteNode(node);
    EXPECT_EQ(pb->GetINode(p_node), nullptr);
    EXPECT_EQ(ob.owner->changed, std::vector<ParamID>{p_node});
}

TEST_F(HostParamBlock, AReplacedMapIsReleased) {
    auto* a = new ConstantTexmap(AColor(0, 0, 0));
    RecordingDependent watch(a);
    pb->SetValue(p_map, 0, static_cast<Texmap*>(a));
    // The watcher and the block each hold a reference to a, which makes two.
    EXPECT_EQ(a->NumDependents(), 2);
    // Clearing the slot releases the block's reference, so only the watcher's remains.
    pb->SetValue(p_map, 0, static_cast<Texmap*>(nullptr));
    EXPECT_EQ(a->NumDependents(), 1);
    EXPECT_EQ(pb->GetTexmap(p_map), nullptr);
}

TEST_F(HostParamBlock, ResetRestoresTheDefaults) {
    auto* map = new ConstantTexmap(AColor(0, 0, 0));
    pb->SetValue(p_count, 0, 9);
    pb->SetValue(p_map, 0, static_cast<Texmap*>(map));
    AnimateOn();
    pb->SetValue(p_size, 0, 1.0f);
    pb->SetValue(p_size, 10, 2.0f);
    AnimateOff();
    // Reset of one parameter restores its default of 3 and notifies that id.
    pb->Reset(p_count);
    EXPECT_EQ(pb->GetInt(p_count), 3);
    EXPECT_EQ(pb->LastNotifyParamID(), p_count);
    // ResetAll drops keys, restores every default and releases maps. It reports -1 to the owner
    // instead of a single id.
    pb->ResetAll();
    EXPECT_EQ(pb->GetKeyCount(p_size), 0);
    EXPECT_FLOAT_EQ(pb->GetFloat(p_size, 5), 2.5f);
    EXPECT_EQ(pb->GetTexmap(p_map), nullptr);
    EXPECT_EQ(ob.owner->changed.back(), -1);
}

TEST_F(HostParamBlock, CloneCopiesValuesKeysAndMapsButKeepsNodes) {
    auto* map = new ConstantTexmap(AColor(0.5f, 0.5f, 0.5f));
    INode* node = ip->CreateObjectNode(nullptr);
    pb->SetValue(p_count, 0, 8);
    pb->SetValue(p_label, 0, "copy me");
    pb->SetValue(p_map, 0, static_cast<Texmap*>(map));
    pb->SetValue(p_node, 0, node);
    AnimateOn();
    pb->SetValue(p_size, 0, 1.0f);
    pb->SetValue(p_size, 100, 3.0f);
    AnimateOff();

    // The owner is cloned with its whole reference tree, and its block comes along with it.
    auto* copyOwner = static_cast<BlockOwner*>(CloneRefHierarchy(ob.owner));
    // The watcher keeps the cloned owner referenced for the rest of the test.
    RecordingDependent keep(copyOwner);
    IParamBlock2* c = copyOwner->pblock;
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c, pb);
    EXPECT_EQ(c->GetOwner(), copyOwner);
    EXPECT_EQ(c->GetInt(p_count), 8);
    EXPECT_STREQ(c->GetStr(p_label), "copy me");
    EXPECT_EQ(c->GetKeyCount(p_size), 2);
    EXPECT_FLOAT_EQ(c->GetFloat(p_size, 50), 2.0f);
    // Nodes are not copied: the clone points at the same node.
    EXPECT_EQ(c->GetINode(p_node), node);
    ASSERT_NE(c->GetTexmap(p_map), nullptr);
    // The map is deep-copied into a new object of the same class.
    EXPECT_NE(c->GetTexmap(p_map), map);
    EXPECT_EQ(c->GetTexmap(p_map)->ClassID(), constantTexmapClassID);
    // The copy is independent.
    c->SetValue(p_count, 0, 1);
    EXPECT_EQ(pb->GetInt(p_count), 8);
}

TEST_F(HostParamBlock, DescriptorLooksUpParametersById) {
    const ParamBlockDesc2* d = pb->GetDesc();
    // p_choice is the last of the 14 parameters, at index 13; index 14 is past the end and maps
    // back to -1.
    EXPECT_EQ(d->IDtoIndex(p_choice), 13);
    EXPECT_EQ(d->IDtoIndex(42), -1);
    EXPECT_EQ(d->IndextoID(0), p_count);
    EXPECT_EQ(d->IndextoID(14), -1);
    const ParamDef* size = d->GetParamDef(p_size);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->int_name, "size");
    EXPECT_EQ(size->ctrl_type, TYPE_SPINNER);
    EXPECT_EQ(size->spin_type, EDITTYPE_FLOAT);
    // A spinner parameter lists the control ids it is bound to, in order.
    EXPECT_EQ(size->ctrl_IDs, (std::vector<int>{1002, 1003}));
    EXPECT_EQ(size->spin_scale, SPIN_AUTOSCALE);
    EXPECT_TRUE(size->flags & P_ANIMATABLE);
    EXPECT_EQ(d->GetParamDef(p_choice)->ctrl_IDs, (std::vector<int>{1200, 1201, 1202}));
    EXPECT_EQ(d->flags, 6);
}

} // namespace
