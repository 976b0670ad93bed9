/*
 * Tests two growable arrays. GrowableArray holds pointer-sized items and grows to the next
 * multiple of its step above count + 1. PList is a typed list that grows by exactly its step and
 * keeps the room past its count zeroed. The tests trace capacities through appends, removal by
 * moving the last item into the hole, and freeing or clearing to an empty, reusable state; a step
 * below 1 counts as 1.
 */
#include "common/GrowableArray.h"
#include "common/PList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Capacity after each append.
std::vector<int> growableCapacities(int step, int appends) {
    GrowableArray a(step);
    std::vector<int> caps;
    for (int i = 0; i < appends; ++i) {
        a.append(i);
        caps.push_back(a.capacity());
    }
    return caps;
}

TEST(GrowableArray, CapacitySequences) {
    std::vector<int> step100 = growableCapacities(100, 201);
    // Growth happens only when an append finds the array full: the 101st append takes 100 to 200.
    EXPECT_EQ(step100[0], 100);
    EXPECT_EQ(step100[99], 100);
    EXPECT_EQ(step100[100], 200);
    EXPECT_EQ(step100[199], 200);
    EXPECT_EQ(step100[200], 300);

    // With step 1 each growth gives count + 2: 0 becomes 2, and 2 becomes 4.
    EXPECT_EQ(growableCapacities(1, 6), (std::vector<int>{2, 2, 4, 4, 6, 6}));
    // step 3: 0+1+3-1 = 3, then 3+1+3-1 = 6, then 6+1+3-1 = 9
    EXPECT_EQ(growableCapacities(3, 7), (std::vector<int>{3, 3, 3, 6, 6, 6, 9}));
}

TEST(GrowableArray, GrowsFromFullCountToStepRule) {
    // Four appends with step 1 fill capacity 4 exactly, so the next append grows by the step that
    // is set at that time.
    GrowableArray a(1);
    for (int i = 0; i < 4; ++i)
        a.append(i);
    ASSERT_EQ(a.count(), 4);
    ASSERT_EQ(a.capacity(), 4);
    a.setStep(3);
    a.append(4); // 4 + 1 + 3 - (5 mod 3) = 6
    EXPECT_EQ(a.capacity(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a.at(i), i);
}

TEST(GrowableArray, HoldsWholePointers) {
    GrowableArray a(100);
    std::vector<long long> values(3);
    for (auto& v : values)
        a.appendPointer(&v);
    // Items are pointer-sized, so a value wider than 32 bits comes back whole.
    a.append(static_cast<GrowableArray::Item>(0x123456789abcLL));
    static_assert(sizeof(GrowableArray::Item) == sizeof(void*));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.pointerAt<long long>(i), &values[i]);
    EXPECT_EQ(a.at(3), 0x123456789abcLL);
}

TEST(GrowableArray, RemovalMovesTheLastIntoTheHole) {
    GrowableArray a(100);
    for (int i = 0; i < 5; ++i)
        a.append(i * 10);
    // Removing index 1 moves the last item, 40, into its place, so order is not kept.
    a.removeAt(1);
    ASSERT_EQ(a.count(), 4);
    EXPECT_EQ(a.at(0), 0);
    EXPECT_EQ(a.at(1), 40);
    EXPECT_EQ(a.at(3), 30);
    a.removeAt(3); // the last one
    EXPECT_EQ(a.count(), 3);
    // An index at or past the count, or below zero, is ignored, and removal never shrinks the
    // capacity.
    a.removeAt(3);
    a.removeAt(-1);
    EXPECT_EQ(a.count(), 3);
    EXPECT_EQ(a.capacity(), 100);
}

TEST(GrowableArray, FreeAndStepBelowOne) {
    GrowableArray empty(100);
    empty.free();
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.capacity(), 0);
    EXPECT_EQ(empty.items(), nullptr);

    GrowableArray a(0);
    EXPECT_EQ(a.step(), 1);
    a.append(1);
    EXPECT_EQ(a.capacity(), 2);
    a.free();
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.capacity(), 0);
    EXPECT_EQ(a.items(), nullptr);
    a.append(7); // usable again
    EXPECT_EQ(a.at(0), 7);
}

struct Record {
    int id;
    char name[12];
};

TEST(PList, GrowsByTheStepAndZeroFillsTheRest) {
    PList<Record> list(5);
    std::vector<int> caps;
    for (int i = 0; i < 11; ++i) {
        // When full, the list grows by exactly the step: capacity becomes 10 at the sixth append
        // and 15 at the eleventh.
        list.append(Record{i + 1, "r"});
        caps.push_back(list.capacity());
    }
    EXPECT_EQ(caps, (std::vector<int>{5, 5, 5, 5, 5, 10, 10, 10, 10, 10, 15}));
    EXPECT_EQ(list.count(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(list.data()[i].id, i + 1);
    for (int i = 11; i < 15; ++i) {
        // The four slots past the count hold zero bytes.
        EXPECT_EQ(list.data()[i].id, 0);
        EXPECT_EQ(list.data()[i].name[0], 0);
    }
}

// Items whose type has defaults of its own: the room beyond the count is still zero bytes.
struct WithDefaults {
    int id = -1;
    float weight = 2.5f;
};

TEST(PList, RoomBeyondTheCountIsZeroForTypesWithDefaults) {
    PList<WithDefaults> list(5);
    list.append(WithDefaults{7, 1.0f});
    ASSERT_EQ(list.capacity(), 5);
    EXPECT_EQ(list[0].id, 7);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(list[i].id, 0);
        EXPECT_EQ(list[i].weight, 0.0f);
    }
}

TEST(PList, AppendOfItsOwnItemWhileGrowing) {
    PList<Record> list(1);
    list.append(Record{41, "first"});
    // The argument refers into the array that append replaces, so the item must be read before
    // that array is freed.
    list.append(list[0]); // full: the array the item lives in is replaced
    list.append(list[1]);
    ASSERT_EQ(list.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].id, 41);
        EXPECT_STREQ(list[i].name, "first");
    }
}

TEST(PList, AppendWithRoomAllocatesNothing) {
    PList<int> list(20);
    list.append(1);
    const int* before = list.data();
    for (int i = 2; i <= 20; ++i)
        list.append(i);
    // Appends into free room keep the data in place; the 21st append grows the capacity by the
    // step of 20, to 40, and copies the old items.
    EXPECT_EQ(list.data(), before);
    EXPECT_EQ(list.capacity(), 20);
    list.append(21);
    EXPECT_EQ(list.capacity(), 40);
    EXPECT_EQ(list[20], 21);
    EXPECT_EQ(list[0], 1);
}

TEST(PList, ClearAndVirtualAccess) {
    PList<int> list(0);
    EXPECT_EQ(list.step(), 1);
    list.append(4);
    list.append(5);
    PList<int>& base = list;
    EXPECT_EQ(base.count(), 2);
    EXPECT_EQ(base.data()[1], 5);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
    // clear frees the storage, and the next append starts over from the step.
    EXPECT_EQ(list.data(), nullptr);
    list.append(6);
    EXPECT_EQ(list[0], 6);
}

} // namespace
