#pragma once
// The four process-wide block pools of the fur's small render-time objects: static and moving
// hair strands, static and moving segment lines. They live from library load to unload.
#include <new>
#include <utility>

#include "plugins/fur/render/BlockPool.h"

namespace furpools {

BlockPool& staticStrands();
BlockPool& staticSegments();
BlockPool& movingStrands();
BlockPool& movingSegments();

// Objects in use in all four pools (for tests and accounting).
int objectsInUse();

// The bytes one object of a pool really takes (its slot, with the chunk pointer before the
// object): what the memory answers charge for it.
int staticStrandBytes();
int staticSegmentBytes();
int movingStrandBytes();
int movingSegmentBytes();

// An object of type T made in a pool slot; none when the pool has no memory.
template <class T, class... Args> T* make(BlockPool& pool, Args&&... args) {
    void* slot = pool.allocate();
    return slot ? new (slot) T(std::forward<Args>(args)...) : nullptr;
}

// Slots taken from a pool a batch at a time: an expansion that makes up to `expected` objects
// takes them from here, the lock being taken once a batch of up to kBatch; slots left unused
// go back when the batch is destroyed.
class SlotBatch {
public:
    static constexpr int kBatch = 64;

    SlotBatch(BlockPool& pool, int expected) : pool_(pool), expected_(expected) {}
    ~SlotBatch() {
        for (int i = next_; i < count_; ++i)
            BlockPool::release(slots_[i]);
    }
    SlotBatch(const SlotBatch&) = delete;
    SlotBatch& operator=(const SlotBatch&) = delete;

    // A slot; none when the pool has no memory.
    void* take() {
        if (next_ == count_) {
            int want = expected_ - taken_;
            want = want < 1 ? 1 : (want > kBatch ? kBatch : want);
            count_ = pool_.allocateMany(slots_, want);
            next_ = 0;
            if (count_ == 0)
                return nullptr;
        }
        ++taken_;
        return slots_[next_++];
    }

private:
    BlockPool& pool_;
    int expected_;
    int taken_ = 0;
    int next_ = 0;
    int count_ = 0;
    void* slots_[kBatch];
};

template <class T, class... Args> T* make(SlotBatch& batch, Args&&... args) {
    void* slot = batch.take();
    return slot ? new (slot) T(std::forward<Args>(args)...) : nullptr;
}

// Slots kept for one render thread's expansions from one to the next: a thread that expands
// hair after hair takes each one's slots from here and the pool's lock once for many hairs,
// where render threads expanding side by side would meet at it once a hair. The slots not
// used yet go back with flush (or when the cache is destroyed).
class SlotCache {
public:
    static constexpr int kSize = 64;

    SlotCache() = default;
    ~SlotCache() { flush(); }
    SlotCache(const SlotCache&) = delete;
    SlotCache& operator=(const SlotCache&) = delete;

    // A slot of the pool; none when it has no memory.
    void* take(BlockPool& pool) {
        if (pool_ != &pool) {
            flush();
            pool_ = &pool;
        }
        if (next_ == count_) {
            count_ = pool.allocateMany(slots_, kSize);
            next_ = 0;
            if (count_ == 0)
                return nullptr;
        }
        return slots_[next_++];
    }
    // Slots taken from the pool and not handed out yet.
    int kept() const { return count_ - next_; }
    void flush() {
        if (next_ < count_)
            BlockPool::releaseMany(slots_ + next_, count_ - next_);
        next_ = count_ = 0;
    }

private:
    BlockPool* pool_ = nullptr;
    int next_ = 0;
    int count_ = 0;
    void* slots_[kSize];
};

// Destroys an object made by make and gives its slot back.
template <class T> void destroy(T* object) {
    if (!object)
        return;
    object->~T();
    BlockPool::release(object);
}

// Objects destroyed now and their slots given back a batch at a time: a face that gives back
// its strands and their segment lines takes each pool's lock once a batch of up to kBatch
// rather than once an object. The slots still held go back when the batch is destroyed.
class ReleaseBatch {
public:
    static constexpr int kBatch = 256;

    ReleaseBatch() = default;
    ~ReleaseBatch() { flush(); }
    ReleaseBatch(const ReleaseBatch&) = delete;
    ReleaseBatch& operator=(const ReleaseBatch&) = delete;

    // Destroys an object made by make; its slot goes back with the batch.
    template <class T> void destroy(T* object) {
        if (!object)
            return;
        object->~T();
        if (count_ == kBatch)
            flush();
        slots_[count_++] = object;
    }
    void flush() {
        BlockPool::releaseMany(slots_, count_);
        count_ = 0;
    }

private:
    int count_ = 0;
    void* slots_[kBatch];
};

} // namespace furpools
