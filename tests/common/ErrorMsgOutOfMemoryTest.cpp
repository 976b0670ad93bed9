// Error records made while memory runs out. This executable replaces the allocation functions so
// that a test can make the next allocations fail.
#include "common/ErrorMsg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {
// Only the nothrow operator new reads this flag; the throwing one never fails on purpose.
bool failAllocations = false;
}

void* operator new(std::size_t size) {
    // A zero-byte request is given one byte, so malloc gets a nonzero size.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (failAllocations)
        return nullptr;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

// Sets the flag for one scope and clears it on exit, so only the allocations inside the braces
// fail.
struct NoMemory {
    NoMemory() { failAllocations = true; }
    ~NoMemory() { failAllocations = false; }
};

std::string textOf(const ErrorMessageChain& chain) {
    char buffer[256];
    chain.toText(buffer, sizeof buffer);
    return buffer;
}

TEST(ErrorMsgOutOfMemory, MakeErrorStillReportsAnError) {
    ErrorMessageChain chain;
    {
        NoMemory none;
        chain = makeError("open", -2, "cannot open %s", "a.bin");
    }
    ASSERT_FALSE(chain.isEmpty());
    EXPECT_NE(chain.getCode(0), 0);
    // With allocation failing, makeError still gives a non-empty chain: a record with code 8 and
    // the text "out of memory".
    EXPECT_EQ(chain.getCode(0), 8);
    EXPECT_EQ(textOf(chain), "out of memory");
    // The shared record survives any number of releases.
    ErrorMessageChain copy = chain;
    chain.release();
    copy.release();
    ErrorMessageChain again;
    {
        NoMemory none;
        // A second failing makeError must give the same text, so the record released twice above
        // is still whole.
        again = makeError("x", 1, "y");
    }
    EXPECT_EQ(textOf(again), "out of memory");
    again.release();
}

TEST(ErrorMsgOutOfMemory, ChainedErrorKeepsTheTakenChain) {
    ErrorMessageChain inner = makeError("open", -2, "cannot open");
    ErrorMessageChain chain;
    {
        NoMemory none;
        chain = makeChainedError(inner, "load", -3, "load failed");
    }
    // When the outer record cannot be made, the holder is still emptied and the result is the
    // inner chain unchanged, so depth 0 holds the inner code -2.
    EXPECT_TRUE(inner.isEmpty());
    EXPECT_EQ(textOf(chain), "[open] cannot open");
    EXPECT_EQ(chain.getCode(0), -2);

    // Put in front of an out-of-memory record once memory is back.
    ErrorMessageChain empty;
    ErrorMessageChain oom;
    {
        NoMemory none;
        oom = makeChainedError(empty, "load", -3, "load failed");
    }
    EXPECT_EQ(oom.getCode(0), 8);
    // With memory back, the new record goes in front of the out-of-memory record, which gives two
    // lines.
    oom = makeChainedError(oom, "outer", -4, "outer failed");
    EXPECT_EQ(textOf(oom), "[outer] outer failed\nout of memory");
    oom.release();
    chain.release();
}

TEST(ErrorMsgOutOfMemory, AddLeavesTheHolderAsItWas) {
    ErrorMessageChain chain = makeError("open", -2, "cannot open");
    ErrorMessageChain empty;
    {
        NoMemory none;
        // add answers 0 when it cannot allocate; a non-empty holder keeps its old chain, while an
        // empty one receives the out-of-memory record.
        EXPECT_EQ(chain.add("load", -3, "load failed"), 0);
        EXPECT_EQ(empty.add("load", -3, "load failed"), 0);
    }
    EXPECT_EQ(textOf(chain), "[open] cannot open");
    EXPECT_EQ(empty.getCode(0), 8);
    chain.release();
    empty.release();
}

} // namespace
