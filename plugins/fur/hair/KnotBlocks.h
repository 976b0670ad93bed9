#pragma once
// A fixed-size allocator for the arrays of expanded hairs: elements of one size handed out
// from blocks of 1000, a released element kept on a free list for the next request, and
// nothing given back to the system before freeAll. Not locked: one user at a time.
//
// Element sizes need not be multiples of a pointer's size (a hair of n knots takes n * 36
// bytes), so the free-list link stored in a free element is copied in and out bytewise.
#include <cstddef>

class KnotBlocks {
public:
    static constexpr int kElementsPerBlock = 1000;

    KnotBlocks() = default;
    ~KnotBlocks() { freeAll(); }
    KnotBlocks(const KnotBlocks&) = delete;
    KnotBlocks& operator=(const KnotBlocks&) = delete;

    // Frees every block and sets the element size for what follows (0: not set up). Sizes
    // below a pointer's are raised to it, since a free element holds the list's link.
    void setElementSize(size_t bytes);
    size_t elementSize() const { return elementSize_; }

    // An element: from the free list when it has one, else the next never-used element of the
    // newest block, else the first of a new block. None when not set up or out of memory.
    void* allocate();
    // Puts an element on the free list.
    void release(void* element);
    // Whether the free list holds an element, and the first of them taken off it (null: none).
    bool hasFree() const { return free_ != nullptr; }
    void* takeFree();
    // Gives every block back and empties the free list (the element size stays).
    void freeAll();

    int blockCount() const;

private:
    struct Block {
        Block* next;
        int inUse;
    };
    static constexpr size_t kHeader = 16;
    static_assert(sizeof(Block) <= kHeader);

    size_t elementSize_ = 0;
    Block* newest_ = nullptr;
    void* free_ = nullptr;
};
