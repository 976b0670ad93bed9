#pragma once
// Block storage for plain records: a doubly linked list of fixed-capacity blocks. Items never
// move once placed, so their addresses stay valid until the store is emptied or destroyed.
// Blocks are kept for reuse by reset(); freeAll() gives them back. A store's first block comes
// from the heap, so that a store of a few items (a light map of one small render) costs only
// the pages they touch; a later block that nearly fills whole large pages is placed on them (a
// map of a million samples then takes a few dozen page faults instead of twenty thousand).
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "common/CriticalSection.h"
#include "platform/os/LargeMemory.h"

// What a store throws when a block cannot be allocated: a std::bad_alloc whose what() is
// kSequenceBlockAllocFailure, so one handler serves it and any other failed allocation. The
// stores stay whole (the item that needed the block is not counted).
extern const char* const kSequenceBlockAllocFailure;

struct SequenceAllocFailure : std::bad_alloc {
    const char* what() const noexcept override { return kSequenceBlockAllocFailure; }
};

struct SequenceBlockHeader {
    SequenceBlockHeader* next;
    SequenceBlockHeader* prev;
    int used;
    int capacity;
    // Placed on large pages (given back to the system), else on the heap.
    bool large;
};

template <class T> struct SequenceBlock : SequenceBlockHeader {
    T* items() { return reinterpret_cast<T*>(this + 1); }
    const T* items() const { return reinterpret_cast<const T*>(this + 1); }
    SequenceBlock* nextBlock() const { return static_cast<SequenceBlock*>(next); }
};

// A position in a store: a block and an index in it (block null: past the end).
template <class T> struct SequenceCursor {
    SequenceBlock<T>* block = nullptr;
    int index = 0;
};

template <class T> class Sequence {
    static_assert(std::is_trivially_copyable_v<T>, "Sequence holds plain records");
    static_assert(sizeof(SequenceBlock<T>) % alignof(T) == 0, "items follow the block header");

public:
    using Block = SequenceBlock<T>;
    static constexpr int kBlockCapacity = 20000;

    explicit Sequence(int blockCapacity = kBlockCapacity)
        : capacity_(blockCapacity < 1 ? 1 : blockCapacity) {
        section_.initSpin();
    }
    ~Sequence() { freeAll(); }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    // Reserves and counts the next free slot; the caller fills it. Guarded by the store's
    // section, so several threads may add at once.
    T* append() {
        section_.enter();
        T* slot;
        try {
            Block* b = blockWithRoom();
            slot = b->items() + b->used++;
            ++count_;
        } catch (...) {
            section_.leave();
            throw;
        }
        section_.leave();
        return slot;
    }

    // append() for a caller that holds lock() or is the store's only user.
    T* appendHeld() {
        Block* b = blockWithRoom();
        ++count_;
        return b->items() + b->used++;
    }

    // For bulk fills under the caller's hold of lock(): the free part of the block that the
    // next item goes to (a new block when none has room). commit(n) then counts n items of it.
    T* freeRoom(int* room) {
        Block* b = blockWithRoom();
        *room = b->capacity - b->used;
        return b->items() + b->used;
    }
    void commit(int n) {
        fill_->used += n;
        count_ += n;
    }
    void lock() { section_.enter(); }
    void unlock() { section_.leave(); }

    // Empties the store but keeps its blocks for reuse.
    void reset() {
        for (Block* b = first_; b; b = b->nextBlock())
            b->used = 0;
        fill_ = first_;
        count_ = 0;
    }

    // Frees the blocks that hold no items and follow the last one that does.
    void freeUnusedTail() {
        Block* keep = last_;
        while (keep && keep->used == 0)
            keep = static_cast<Block*>(keep->prev);
        Block* b = keep ? keep->nextBlock() : first_;
        bool fillFreed = false;
        while (b) {
            Block* next = b->nextBlock();
            fillFreed = fillFreed || b == fill_;
            releaseBlock(b);
            b = next;
        }
        if (keep)
            keep->next = nullptr;
        else
            first_ = nullptr;
        last_ = keep;
        if (fillFreed)
            fill_ = keep;
    }

    // Moves every block of `other` that holds items to the end of this store, in order, leaving
    // `other` empty (its empty blocks are freed). Items keep their addresses. The block that
    // was filling here keeps its free room unused, so later items follow the moved ones. The
    // caller holds both stores' lock() or is their only user.
    void takeBlocks(Sequence& other) {
        other.freeUnusedTail();
        Block* b = other.first_;
        if (!b)
            return;
        freeUnusedTail();
        // Blocks before other's last one are full or, after an earlier take, hold what they hold.
        b->prev = last_;
        if (last_)
            last_->next = b;
        else
            first_ = b;
        last_ = other.last_;
        fill_ = other.last_;
        count_ += other.count_;
        other.first_ = other.fill_ = other.last_ = nullptr;
        other.count_ = 0;
    }

    // Empties the store and frees its blocks.
    void freeAll() {
        Block* b = first_;
        while (b) {
            Block* next = b->nextBlock();
            releaseBlock(b);
            b = next;
        }
        first_ = fill_ = last_ = nullptr;
        count_ = 0;
    }

    int count() const { return count_; }
    int blockCapacity() const { return capacity_; }
    Block* firstBlock() const { return first_; }

    // The cursor at item `first` (past the end when there are fewer items).
    SequenceCursor<T> cursorAt(long long first) const {
        SequenceCursor<T> c;
        c.block = first_;
        while (c.block && first >= c.block->used) {
            first -= c.block->used;
            c.block = c.block->nextBlock();
        }
        c.index = c.block ? static_cast<int>(first) : 0;
        return c;
    }
    // Moves to the next item; skips empty blocks; block null at the end.
    static void advance(SequenceCursor<T>& c) {
        if (!c.block)
            return;
        ++c.index;
        while (c.block && c.index >= c.block->used) {
            c.block = c.block->nextBlock();
            c.index = 0;
        }
    }
    static T* at(const SequenceCursor<T>& c) {
        return c.block ? c.block->items() + c.index : nullptr;
    }

private:
    // Caller holds the section.
    Block* blockWithRoom() {
        while (fill_ && fill_->used >= fill_->capacity)
            fill_ = fill_->nextBlock();
        if (fill_)
            return fill_;
        const bool large = first_ && onLargePages(capacity_);
        void* memory =
            large ? os::allocateLarge(blockBytes(capacity_)) : std::malloc(blockBytes(capacity_));
        if (!memory)
            throw SequenceAllocFailure();
        Block* b = new (memory) Block();
        b->large = large;
        b->next = nullptr;
        b->prev = last_;
        b->used = 0;
        b->capacity = capacity_;
        if (last_)
            last_->next = b;
        else
            first_ = b;
        last_ = b;
        fill_ = b;
        return b;
    }

    static size_t blockBytes(int capacity) {
        return sizeof(Block) + static_cast<size_t>(capacity) * sizeof(T);
    }
    // Large pages for a block when they waste at most a quarter of what they hold.
    static bool onLargePages(int capacity) {
        const size_t bytes = blockBytes(capacity);
        return bytes >= os::largePageSize() / 2 &&
               os::largeAllocationSize(bytes) - bytes <= bytes / 4;
    }
    // Each block is given back the way it was had (a block moved from another store too).
    static void releaseBlock(Block* b) {
        const int capacity = b->capacity;
        const bool large = b->large;
        b->~Block();
        if (large)
            os::freeLarge(b, blockBytes(capacity));
        else
            std::free(b);
    }

    Block* first_ = nullptr;
    Block* fill_ = nullptr;
    Block* last_ = nullptr;
    int count_ = 0;
    int capacity_;
    CriticalSection section_;
};
