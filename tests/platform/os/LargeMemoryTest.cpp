// Large-page buffers: whole large pages, aligned, zero, writable to the last byte; sizes the
// system cannot give answer null.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/os/LargeMemory.h"

namespace {

TEST(LargeMemory, RoundsToWholeLargePages) {
    const size_t page = os::largePageSize();
    ASSERT_GE(page, size_t{4096});
    EXPECT_EQ(os::largeAllocationSize(1), page);
    EXPECT_EQ(os::largeAllocationSize(page), page);
    EXPECT_EQ(os::largeAllocationSize(page + 1), 2 * page);
}

TEST(LargeMemory, BuffersAreAlignedZeroAndWritable) {
    const size_t page = os::largePageSize();
    for (size_t bytes : {size_t{1}, size_t{1680024}, 3 * page + 5}) {
        SCOPED_TRACE(bytes);
        auto* p = static_cast<unsigned char*>(os::allocateLarge(bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % page, 0u);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[bytes - 1], 0);
        std::memset(p, 0xAB, bytes);
        EXPECT_EQ(p[bytes / 2], 0xAB);
        os::freeLarge(p, bytes);
    }
}

TEST(LargeMemory, ImpossibleSizesAnswerNull) {
    EXPECT_EQ(os::allocateLarge(0), nullptr);
    EXPECT_EQ(os::allocateLarge(SIZE_MAX), nullptr);
    EXPECT_EQ(os::allocateLarge(SIZE_MAX / 2), nullptr); // more address space than there is
    os::freeLarge(nullptr, 100);                         // does nothing
}

} // namespace
