// The allocator of hair arrays: blocks of 1000 elements, free-list reuse with links inside
// elements whose size is no multiple of a pointer's.
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/fur/hair/KnotBlocks.h"

namespace {

TEST(KnotBlocks, NotSetUpGivesNone) {
    KnotBlocks kb;
    EXPECT_EQ(kb.allocate(), nullptr);
}

TEST(KnotBlocks, BlocksOfAThousandAndFreeListReuse) {
    KnotBlocks kb;
    kb.setElementSize(3 * 36); // a hair of three knots with its frames
    std::vector<void*> e;
    for (int i = 0; i < 1001; ++i)
        e.push_back(kb.allocate());
    EXPECT_EQ(kb.blockCount(), 2);
    EXPECT_EQ(std::set<void*>(e.begin(), e.end()).size(), e.size());
    for (void* p : e)
        std::memset(p, 0xAB, 108);

    // Odd element addresses hold the links; released elements come back last-in first-out.
    kb.release(e[1]);
    kb.release(e[5]);
    kb.release(e[2]);
    EXPECT_EQ(kb.allocate(), e[2]);
    EXPECT_EQ(kb.allocate(), e[5]);
    EXPECT_EQ(kb.allocate(), e[1]);
    EXPECT_NE(kb.allocate(), nullptr);
    EXPECT_EQ(kb.blockCount(), 2);

    kb.freeAll();
    EXPECT_EQ(kb.blockCount(), 0);
    EXPECT_NE(kb.allocate(), nullptr) << "the element size stays";
    kb.setElementSize(0);
    EXPECT_EQ(kb.allocate(), nullptr);
}

} // namespace
