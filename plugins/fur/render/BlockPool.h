#pragma once
// Block pools: where the small render-time objects of the fur (hair strands, segment lines)
// come from, by the thousand, from every render thread. A pool serves one object size from a
// list of chunks, each cut into equal slots, under its own lock; the pools are static objects
// that live from library load to unload.
//
// A slot holds the address of its chunk followed by the object, so release needs nothing but
// the object's address. A chunk holds capacity = 65500 / max(slot size, 4) slots, where the
// slot size is the object's size plus 4 (the pointer-sized chunk address of this platform is
// what is really stored, each slot rounded up to 8 bytes, and the chunk is allocated as large
// as its header and slots need). Chunks with a free slot are kept in an available list, the
// chunk that last became non-full first; within a chunk the last released slot is reused
// first and never-used slots are handed out in address order. A chunk goes back to the system
// as soon as its last object is released.
#include <cstddef>
#include <cstdint>

#include "common/CriticalSection.h"

class BlockPool {
public:
    // How a pool gets and returns chunk memory (replaceable for tests of allocation failure).
    using ChunkAlloc = void* (*)(size_t bytes);
    using ChunkFree = void (*)(void* chunk);

    // A pool for objects of objectSize bytes: empty, locking, its lock set up with the
    // bounded spin count.
    explicit BlockPool(int objectSize, ChunkAlloc alloc = nullptr, ChunkFree release = nullptr);
    // Frees every chunk (objects still in use are not destroyed) and the lock.
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // An area of the object size for the caller to construct an object in; none when no chunk
    // could be obtained (the caller then does without that object).
    void* allocate();
    // Up to count areas at once into out, the lock taken once for every 64 of them (and once
    // more for each chunk the pool has to make): what an expansion that makes many objects asks
    // for, so that render threads meet at the lock once an expansion rather than once an
    // object. Answers how many (fewer only when no chunk could be had).
    int allocateMany(void** out, int count);
    // Gives an object's area (an address allocate answered, of any pool) back to its pool.
    static void release(void* object);
    // Gives many objects' areas back at once (null entries skipped), leaving the pools as
    // releases one after another would: each pool's lock is taken once for every run of up to
    // 256 objects of that pool, and consecutive objects of one chunk join its free list in one
    // step, so that a fur torn down on many threads does not meet at the lock once a segment
    // line.
    static void releaseMany(void* const* objects, int count);

    // The nominal slot size (object size + 4), the slots of one chunk and the bytes one slot
    // really takes.
    int slotSize() const { return slotSize_; }
    int capacityPerChunk() const { return capacity_; }
    size_t slotStride() const { return stride_; }

    // State, for tests and accounting.
    int chunkCount();
    int availableChunkCount();
    int objectsInUse();

private:
    struct Chunk;
    Chunk* freshChunk();
    void linkChunk(Chunk* c);
    // A slot of the first available chunk (its owner), under the lock; the slot's head is the
    // caller's to write.
    void* takeSlot(Chunk*& owner);
    // Slots of one chunk released one after another: the first released, the index of the
    // last, and how many (each slot after the first already holds the index of the one before).
    struct Group {
        Chunk* chunk;
        unsigned char* first;
        int32_t lastIndex;
        int count;
    };
    int32_t indexOf(Chunk* c, unsigned char* slot) const;
    // Gives the group's slots back, under the lock; the chunk when that emptied it (out of the
    // lists now, for the caller to free once the lock is given up), else null.
    Chunk* releaseGroup(const Group& group);
    unsigned char* slotAt(Chunk* c, int index) const;

    int slotSize_;
    int capacity_;
    size_t stride_;
    // ceil(2^32 / stride_): a slot's offset in its chunk, a multiple of the stride, times this,
    // shifted down by 32, is its index (exact for offsets below 2^32 / stride_, and chunks are
    // far smaller) without a division under the lock.
    uint64_t strideInverse_;
    Chunk* chunks_ = nullptr;
    Chunk* available_ = nullptr;
    int locking_ = 1;
    CriticalSection lock_;
    ChunkAlloc alloc_;
    ChunkFree free_;
};
