#include "plugins/fur/render/BlockPool.h"

#include <cstring>
#include <new>

struct BlockPool::Chunk {
    int32_t capacity;
    int32_t inUse;
    int32_t freeIndex; // first free slot, -1 when the free list is empty
    int32_t neverUsed; // next never-used slot
    Chunk* prev;
    Chunk* next;
    Chunk* prevAvailable;
    Chunk* nextAvailable;
    BlockPool* pool;
};

namespace {

constexpr int kChunkBytes = 65500;
constexpr size_t kSlotAlign = 8;
// Header rounded up so that every slot, and the object behind its chunk address, is aligned.
constexpr size_t kHeaderBytes = 64;

void* defaultAlloc(size_t bytes) {
    return ::operator new(bytes, std::nothrow);
}

void defaultFree(void* p) {
    ::operator delete(p);
}

// The chunk of an object's slot, read from the slot's head.
template <class Chunk> Chunk* chunkOf(void* object, unsigned char*& slot) {
    slot = static_cast<unsigned char*>(object) - sizeof(Chunk*);
    Chunk* c;
    std::memcpy(&c, slot, sizeof c);
    return c;
}

class Locked {
public:
    Locked(CriticalSection& cs, int locking) : cs_(cs), locking_(locking) {
        if (locking_)
            cs_.spinEnter();
    }
    ~Locked() {
        if (locking_)
            cs_.leave();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CriticalSection& cs_;
    int locking_;
};

} // namespace

static_assert(sizeof(void*) <= kSlotAlign);

BlockPool::BlockPool(int objectSize, ChunkAlloc alloc, ChunkFree release)
    : alloc_(alloc ? alloc : &defaultAlloc), free_(release ? release : &defaultFree) {
    static_assert(sizeof(Chunk) <= kHeaderBytes);
    if (objectSize < 0)
        objectSize = 0;
    if (objectSize > kChunkBytes)
        objectSize = kChunkBytes;
    slotSize_ = objectSize + 4;
    int counted = slotSize_ < 4 ? 4 : slotSize_;
    capacity_ = kChunkBytes / counted;
    // An object too large for the nominal chunk still gets a chunk of one slot.
    if (capacity_ < 1)
        capacity_ = 1;
    size_t raw = sizeof(Chunk*) + size_t(objectSize);
    stride_ = (raw + kSlotAlign - 1) / kSlotAlign * kSlotAlign;
    strideInverse_ = ((uint64_t(1) << 32) + stride_ - 1) / stride_;
    lock_.initSpin();
}

BlockPool::~BlockPool() {
    {
        Locked hold(lock_, locking_);
        Chunk* c = chunks_;
        while (c) {
            Chunk* next = c->next;
            free_(c);
            c = next;
        }
        chunks_ = nullptr;
        available_ = nullptr;
    }
    lock_.destroy();
}

unsigned char* BlockPool::slotAt(Chunk* c, int index) const {
    return reinterpret_cast<unsigned char*>(c) + kHeaderBytes + size_t(index) * stride_;
}

// The memory of a chunk, its header filled in: taken from the system without the lock, where
// the first writes into fresh pages (which may fault) keep no other thread waiting.
BlockPool::Chunk* BlockPool::freshChunk() {
    void* mem = alloc_(kHeaderBytes + size_t(capacity_) * stride_);
    if (!mem)
        return nullptr;
    Chunk* c = static_cast<Chunk*>(mem);
    c->capacity = capacity_;
    c->inUse = 0;
    c->freeIndex = -1;
    c->neverUsed = 0;
    c->pool = this;
    c->prev = nullptr;
    c->next = nullptr;
    c->prevAvailable = nullptr;
    c->nextAvailable = nullptr;
    return c;
}

void BlockPool::linkChunk(Chunk* c) {
    c->next = chunks_;
    if (chunks_)
        chunks_->prev = c;
    chunks_ = c;
    available_ = c;
}

void* BlockPool::allocate() {
    void* p = nullptr;
    return allocateMany(&p, 1) == 1 ? p : nullptr;
}

// Slots are taken under the lock a run at a time; the chunk address at the head of each slot is
// written after the lock is given up (a slot handed out is the caller's alone), and a chunk the
// pool needs is obtained without the lock and linked in only if, once the lock is taken again,
// no chunk has a free slot: the pool ends as if it had been made under the lock.
int BlockPool::allocateMany(void** out, int count) {
    constexpr int kRun = 64;
    Chunk* owners[kRun];
    Chunk* fresh = nullptr;
    int made = 0;
    while (made < count) {
        int n = 0;
        bool needChunk = false;
        {
            Locked hold(lock_, locking_);
            if (fresh && !available_) {
                linkChunk(fresh);
                fresh = nullptr;
            }
            for (; n < kRun && made + n < count; ++n) {
                if (!available_) {
                    needChunk = true;
                    break;
                }
                out[made + n] = takeSlot(owners[n]);
            }
        }
        for (int k = 0; k < n; ++k)
            std::memcpy(static_cast<unsigned char*>(out[made + k]) - sizeof(Chunk*), &owners[k],
                        sizeof(Chunk*));
        made += n;
        // A chunk already made (another thread's chunk served this run first) is linked at the
        // next turn; making another here would drop it.
        if (needChunk && !fresh && !(fresh = freshChunk()))
            break;
    }
    // Obtained, and then not needed: another thread's chunk or released slots served the rest.
    if (fresh)
        free_(fresh);
    return made;
}

void* BlockPool::takeSlot(Chunk*& owner) {
    Chunk* c = available_;
    unsigned char* slot;
    if (c->freeIndex == -1) {
        slot = slotAt(c, c->neverUsed++);
    } else {
        slot = slotAt(c, c->freeIndex);
        int32_t next;
        std::memcpy(&next, slot, sizeof next);
        c->freeIndex = next;
    }
    ++c->inUse;
    if (c->inUse == c->capacity) {
        available_ = c->nextAvailable;
        if (available_)
            available_->prevAvailable = nullptr;
        c->nextAvailable = nullptr;
    }
    owner = c;
    return slot + sizeof(Chunk*);
}

void BlockPool::release(void* object) {
    releaseMany(&object, 1);
}

// A release runs in two steps. Without the lock, consecutive objects of one chunk become one
// group whose slots are already linked to each other in release order (each slot holds the
// index of the one released before it); under the lock, each group then joins its chunk's
// free list at once. The pool ends as releases one after another would leave it, while the
// lock is held once a group, not once an object: threads tearing a fur down side by side
// release into the same chunks and would otherwise queue at the lock for every segment line.
void BlockPool::releaseMany(void* const* objects, int count) {
    constexpr int kRun = 256;
    Group groups[kRun];
    Chunk* emptied[kRun];
    int i = 0;
    while (i < count) {
        // A run: objects of one pool from i on (null entries skipped), at most kRun of them.
        // They are still in use, so their chunks and pools are alive.
        BlockPool* pool = nullptr;
        int g = 0, taken = 0;
        for (; i < count && taken < kRun; ++i) {
            if (!objects[i])
                continue;
            unsigned char* slot;
            Chunk* c = chunkOf<Chunk>(objects[i], slot);
            if (!pool)
                pool = c->pool;
            else if (c->pool != pool)
                break;
            const int32_t index = pool->indexOf(c, slot);
            if (g > 0 && groups[g - 1].chunk == c) {
                Group& last = groups[g - 1];
                std::memcpy(slot, &last.lastIndex, sizeof last.lastIndex);
                last.lastIndex = index;
                ++last.count;
            } else {
                groups[g++] = Group{c, slot, index, 1};
            }
            ++taken;
        }
        if (g == 0)
            continue;
        int emptiedCount = 0;
        {
            Locked hold(pool->lock_, pool->locking_);
            for (int k = 0; k < g; ++k)
                if (Chunk* empty = pool->releaseGroup(groups[k]))
                    emptied[emptiedCount++] = empty;
        }
        // Chunks emptied go back to the system after the lock is given up, where freeing them
        // keeps no other thread waiting.
        for (int k = 0; k < emptiedCount; ++k)
            pool->free_(emptied[k]);
    }
}

int32_t BlockPool::indexOf(Chunk* c, unsigned char* slot) const {
    const uint64_t offset = uint64_t(slot - slotAt(c, 0));
    return int32_t((offset * strideInverse_) >> 32);
}

BlockPool::Chunk* BlockPool::releaseGroup(const Group& group) {
    Chunk* c = group.chunk;
    if (c->inUse == c->capacity) {
        c->prevAvailable = nullptr;
        c->nextAvailable = available_;
        if (available_)
            available_->prevAvailable = c;
        available_ = c;
    }
    std::memcpy(group.first, &c->freeIndex, sizeof c->freeIndex);
    c->freeIndex = group.lastIndex;
    c->inUse -= group.count;
    if (c->inUse > 0)
        return nullptr;

    // Empty: out of both lists, back to the system.
    if (c->prev)
        c->prev->next = c->next;
    else
        chunks_ = c->next;
    if (c->next)
        c->next->prev = c->prev;
    if (c->prevAvailable)
        c->prevAvailable->nextAvailable = c->nextAvailable;
    else if (available_ == c)
        available_ = c->nextAvailable;
    if (c->nextAvailable)
        c->nextAvailable->prevAvailable = c->prevAvailable;
    return c;
}

int BlockPool::chunkCount() {
    Locked hold(lock_, locking_);
    int n = 0;
    for (Chunk* c = chunks_; c; c = c->next)
        ++n;
    return n;
}

int BlockPool::availableChunkCount() {
    Locked hold(lock_, locking_);
    int n = 0;
    for (Chunk* c = available_; c; c = c->nextAvailable)
        ++n;
    return n;
}

int BlockPool::objectsInUse() {
    Locked hold(lock_, locking_);
    int n = 0;
    for (Chunk* c = chunks_; c; c = c->next)
        n += c->inUse;
    return n;
}
