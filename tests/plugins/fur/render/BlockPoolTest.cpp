// Block pools: slots per chunk, the order slots and chunks are reused in, chunks given back the
// moment they empty, allocation failure, and many threads at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/fur/render/BlockPool.h"
#include "plugins/fur/render/FurPools.h"

namespace {

TEST(BlockPool, SlotsPerChunk) {
    struct {
        int object, slot, capacity;
    } cases[] = {
        {48, 52, 1259}, // static hair strand
        {20, 24, 2729}, // segment line
        {68, 72, 909},  // moving hair strand
        {0, 4, 16375},  // the smallest slot
    };
    for (auto c : cases) {
        BlockPool pool(c.object);
        EXPECT_EQ(pool.slotSize(), c.slot);
        EXPECT_EQ(pool.capacityPerChunk(), c.capacity) << c.object;
        EXPECT_EQ(pool.slotStride() % 8, 0u);
        EXPECT_GE(pool.slotStride(), size_t(c.object) + sizeof(void*));
    }
}

TEST(BlockPool, CapacityPlusOneMakesTwoChunksAndTheLastObjectFreesItsChunk) {
    BlockPool pool(20);
    const int cap = pool.capacityPerChunk();
    std::vector<void*> objects;
    for (int i = 0; i < cap; ++i)
        objects.push_back(pool.allocate());
    EXPECT_EQ(pool.chunkCount(), 1);
    EXPECT_EQ(pool.availableChunkCount(), 0) << "a full chunk leaves the available list";
    objects.push_back(pool.allocate());
    EXPECT_EQ(pool.chunkCount(), 2);
    EXPECT_EQ(pool.objectsInUse(), cap + 1);

    // Every object of the chunk was handed out in address order, each in its own slot.
    std::set<void*> distinct(objects.begin(), objects.end());
    EXPECT_EQ(distinct.size(), objects.size());
    for (int i = 1; i < cap; ++i)
        EXPECT_EQ(static_cast<char*>(objects[size_t(i)]) -
                      static_cast<char*>(objects[size_t(i - 1)]),
                  ptrdiff_t(pool.slotStride()));

    BlockPool::release(objects.back());
    objects.pop_back();
    EXPECT_EQ(pool.chunkCount(), 1) << "the second chunk went back at once";
    for (void* p : objects)
        BlockPool::release(p);
    EXPECT_EQ(pool.chunkCount(), 0);
    EXPECT_EQ(pool.availableChunkCount(), 0);
}

TEST(BlockPool, LastReleasedSlotIsReusedFirst) {
    BlockPool pool(48);
    void* a = pool.allocate();
    void* b = pool.allocate();
    void* c = pool.allocate();
    BlockPool::release(a);
    BlockPool::release(c);
    EXPECT_EQ(pool.allocate(), c);
    EXPECT_EQ(pool.allocate(), a);
    void* d = pool.allocate();
    EXPECT_EQ(static_cast<char*>(d) - static_cast<char*>(c), ptrdiff_t(pool.slotStride()))
        << "then the never-used slots, in address order";
    for (void* p : {a, b, c, d})
        BlockPool::release(p);
}

// The slots of a full chunk released in a shuffled order come back in the reverse order, for
// object sizes that give every stride up to a few hundred bytes and the largest: a slot's index
// is found from its address exactly.
TEST(BlockPool, ReleasedSlotsComeBackInReverseOrderForEveryStride) {
    std::mt19937 rng(17u);
    std::vector<int> sizes;
    for (int size = 0; size <= 400; size += 3)
        sizes.push_back(size);
    sizes.push_back(30000);
    sizes.push_back(65500);
    for (int size : sizes) {
        BlockPool pool(size);
        std::vector<void*> objects;
        for (int i = 0; i < pool.capacityPerChunk(); ++i)
            objects.push_back(pool.allocate());
        ASSERT_EQ(pool.chunkCount(), 1) << size;
        std::shuffle(objects.begin(), objects.end(), rng);
        void* keep = objects.back(); // keeps the chunk from emptying
        objects.pop_back();
        for (void* p : objects)
            BlockPool::release(p);
        for (size_t i = objects.size(); i-- > 0;)
            ASSERT_EQ(pool.allocate(), objects[i]) << "object size " << size << ", slot " << i;
        for (void* p : objects)
            BlockPool::release(p);
        BlockPool::release(keep);
        EXPECT_EQ(pool.chunkCount(), 0) << size;
    }
}

TEST(BlockPool, AChunkThatStopsBeingFullIsUsedNext) {
    BlockPool pool(68);
    const int cap = pool.capacityPerChunk();
    std::vector<void*> first;
    for (int i = 0; i < cap; ++i)
        first.push_back(pool.allocate());
    void* second = pool.allocate(); // a second chunk, now the available one
    void* freed = first[10];
    BlockPool::release(freed);
    EXPECT_EQ(pool.availableChunkCount(), 2);
    EXPECT_EQ(pool.allocate(), freed) << "the formerly full chunk heads the available list";
    BlockPool::release(second);
    for (void* p : first)
        BlockPool::release(p);
    EXPECT_EQ(pool.chunkCount(), 0);
}

TEST(BlockPool, ObjectsAreAlignedAndKeepWhatIsWrittenInThem) {
    BlockPool pool(13);
    std::vector<unsigned char*> objects;
    for (int i = 0; i < 100; ++i) {
        auto* p = static_cast<unsigned char*>(pool.allocate());
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        std::memset(p, i, 13);
        objects.push_back(p);
    }
    for (int i = 0; i < 100; ++i)
        for (int k = 0; k < 13; ++k)
            ASSERT_EQ(objects[size_t(i)][k], i);
    for (auto* p : objects)
        BlockPool::release(p);
}

TEST(BlockPool, ReleaseFindsThePoolOfEachObject) {
    BlockPool strands(48), lines(20);
    void* s = strands.allocate();
    void* l = lines.allocate();
    BlockPool::release(l);
    EXPECT_EQ(lines.chunkCount(), 0);
    EXPECT_EQ(strands.chunkCount(), 1);
    BlockPool::release(s);
    EXPECT_EQ(strands.chunkCount(), 0);
    BlockPool::release(nullptr);
}

// Releases of many objects at once, with runs of two pools and null entries between them,
// leave each pool as single releases in the same order would: the same slots reused next,
// the chunks gone the moment they empty.
TEST(BlockPool, ReleaseManyLeavesThePoolsAsSingleReleasesWould) {
    BlockPool strands(48), lines(20), strandsAlike(48), linesAlike(20);
    const int cap = lines.capacityPerChunk();
    auto fill = [&](BlockPool& s, BlockPool& l, std::vector<void*>& objects) {
        for (int i = 0; i < cap + 3; ++i) {
            objects.push_back(l.allocate());
            if (i % 3 == 0)
                objects.push_back(s.allocate());
            if (i % 7 == 0)
                objects.push_back(nullptr);
        }
    };
    std::vector<void*> many, single;
    fill(strands, lines, many);
    fill(strandsAlike, linesAlike, single);
    ASSERT_EQ(lines.chunkCount(), 2);

    // All but the last few, from the middle of the second chunk onwards left in use.
    const size_t kept = 5;
    BlockPool::releaseMany(many.data(), int(many.size() - kept));
    for (size_t i = 0; i + kept < single.size(); ++i)
        BlockPool::release(single[i]);
    EXPECT_EQ(lines.objectsInUse(), linesAlike.objectsInUse());
    EXPECT_EQ(strands.objectsInUse(), strandsAlike.objectsInUse());
    EXPECT_EQ(lines.chunkCount(), 1) << "the first chunk went back when it emptied";
    EXPECT_EQ(lines.chunkCount(), linesAlike.chunkCount());
    EXPECT_EQ(strands.chunkCount(), strandsAlike.chunkCount());
    // The next slots handed out are the same ones, relative to their chunks.
    void* next = lines.allocate();
    void* nextAlike = linesAlike.allocate();
    EXPECT_EQ(static_cast<char*>(next) - static_cast<char*>(many.back()),
              static_cast<char*>(nextAlike) - static_cast<char*>(single.back()));
    many.push_back(next);
    single.push_back(nextAlike);

    BlockPool::releaseMany(many.data() + (many.size() - kept - 1), int(kept + 1));
    BlockPool::releaseMany(many.data(), 0);
    for (size_t i = single.size() - kept - 1; i < single.size(); ++i)
        BlockPool::release(single[i]);
    for (BlockPool* p : {&strands, &lines, &strandsAlike, &linesAlike}) {
        EXPECT_EQ(p->objectsInUse(), 0);
        EXPECT_EQ(p->chunkCount(), 0);
    }
}

// Objects of one pool from three chunks, given back many at once in a shuffled order (runs of
// one chunk and changes between chunks, a full chunk among them), leave the free lists and the
// available list as single releases in the same order do: allocations afterwards hand out the
// same slots in the same order.
TEST(BlockPool, ReleaseManyAcrossChunksReusesSlotsAsSingleReleasesWould) {
    BlockPool many(20), single(20);
    const int cap = many.capacityPerChunk();
    const int total = 3 * cap;
    std::vector<void*> a(static_cast<size_t>(total)), b(static_cast<size_t>(total));
    ASSERT_EQ(many.allocateMany(a.data(), total), total);
    ASSERT_EQ(single.allocateMany(b.data(), total), total);
    // Every chunk keeps its last slot in use, so none goes back and addresses stay comparable.
    std::vector<int> order;
    for (int i = 0; i < total; ++i)
        if (i % cap != cap - 1)
            order.push_back(i);
    std::mt19937 rng(7);
    std::shuffle(order.begin(), order.end(), rng);
    // Runs of one chunk: sort stretches of the order.
    for (size_t k = 0; k + 8 <= order.size(); k += 24)
        std::sort(order.begin() + ptrdiff_t(k), order.begin() + ptrdiff_t(k + 8));
    std::vector<void*> batch;
    for (int i : order)
        batch.push_back(a[size_t(i)]);
    batch.insert(batch.begin() + 5, nullptr);
    BlockPool::releaseMany(batch.data(), int(batch.size()));
    for (int i : order)
        BlockPool::release(b[size_t(i)]);
    EXPECT_EQ(many.objectsInUse(), single.objectsInUse());
    EXPECT_EQ(many.availableChunkCount(), single.availableChunkCount());

    auto indexIn = [](const std::vector<void*>& objects, void* p) {
        return int(std::find(objects.begin(), objects.end(), p) - objects.begin());
    };
    for (size_t k = 0; k < order.size(); ++k) {
        void* p = many.allocate();
        void* q = single.allocate();
        ASSERT_EQ(indexIn(a, p), indexIn(b, q)) << "allocation " << k << " after the releases";
    }
    for (void* p : a)
        BlockPool::release(p);
    for (void* q : b)
        BlockPool::release(q);
    EXPECT_EQ(many.chunkCount(), 0);
    EXPECT_EQ(single.chunkCount(), 0);
}

// A batch of destroyed objects gives its slots back when it fills and when it goes.
TEST(BlockPool, ReleaseBatchGivesBackItsSlots) {
    struct Counted {
        explicit Counted(int* d) : destroyed(d) {}
        ~Counted() { ++*destroyed; }
        int* destroyed;
    };
    BlockPool pool(int(sizeof(Counted)));
    int destroyed = 0;
    const int count = furpools::ReleaseBatch::kBatch + 10;
    std::vector<Counted*> objects;
    for (int i = 0; i < count; ++i)
        objects.push_back(furpools::make<Counted>(pool, &destroyed));
    {
        furpools::ReleaseBatch batch;
        for (Counted* c : objects)
            batch.destroy(c);
        batch.destroy(static_cast<Counted*>(nullptr));
        EXPECT_EQ(destroyed, count);
        EXPECT_EQ(pool.objectsInUse(), 10) << "one full batch went back as the next one began";
    }
    EXPECT_EQ(pool.objectsInUse(), 0);
    EXPECT_EQ(pool.chunkCount(), 0);
}

std::atomic<bool> failChunks{false};
std::atomic<int> chunksAllocated{0}, chunksFreed{0};

void* countingAlloc(size_t bytes) {
    if (failChunks)
        return nullptr;
    ++chunksAllocated;
    return ::operator new(bytes);
}
void countingFree(void* p) {
    ++chunksFreed;
    ::operator delete(p);
}

TEST(BlockPool, AFailedChunkAnswersNoneAndLeavesThePoolUsable) {
    chunksAllocated = chunksFreed = 0;
    {
        BlockPool pool(24, &countingAlloc, &countingFree);
        failChunks = true;
        EXPECT_EQ(pool.allocate(), nullptr);
        failChunks = false;
        // The lock was left: another thread gets in.
        void* p = std::async(std::launch::async, [&] { return pool.allocate(); }).get();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(chunksAllocated, 1);
        BlockPool::release(p);
        EXPECT_EQ(chunksFreed, 1);
        // Objects left at unload are freed with their chunks.
        pool.allocate();
        pool.allocate();
    }
    EXPECT_EQ(chunksAllocated, 2);
    EXPECT_EQ(chunksFreed, 2);
}

// Chunk hooks under which the first chunk's memory comes only once another thread's
// allocation from the same pool went through: that thread makes a chunk of its own meanwhile.
// `made` counts the chunks made and not yet freed.
struct MeanwhileHooks {
    static inline BlockPool* pool = nullptr;
    static inline std::atomic<int> made{0};
    static inline std::future<void*> other;
    static inline bool otherWaited = false;

    static void reset() {
        made = 0;
        otherWaited = false;
    }
    static void* alloc(size_t bytes) {
        if (made++ == 0) {
            other = std::async(std::launch::async, [] { return pool->allocate(); });
            otherWaited = other.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
        }
        return ::operator new(bytes);
    }
    static void release(void* p) {
        --made;
        ::operator delete(p);
    }
};

// A pool that needs a chunk makes it without holding its lock. When another thread has made
// one meanwhile, the chunk it made goes back unused and its slot comes from the other chunk,
// as it would have if the two allocations had run one after the other.
TEST(BlockPool, AChunkMadeMeanwhileByAnotherThreadIsUsedInstead) {
    using H = MeanwhileHooks;
    H::reset();
    BlockPool p(24, H::alloc, H::release);
    H::pool = &p;
    auto& made = H::made;
    void* mine = p.allocate();
    void* theirs = H::other.get();
    EXPECT_FALSE(H::otherWaited) << "the other thread waited for the lock while a chunk was made";
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(p.chunkCount(), 1);
    EXPECT_EQ(made, 1) << "the first allocation's chunk went back unused";
    EXPECT_EQ(p.objectsInUse(), 2);
    EXPECT_EQ(static_cast<char*>(mine) - static_cast<char*>(theirs), ptrdiff_t(p.slotStride()))
        << "the next never-used slot of the other thread's chunk";
    BlockPool::release(mine);
    BlockPool::release(theirs);
    EXPECT_EQ(p.chunkCount(), 0);
    EXPECT_EQ(made, 0);
}

// A batch that finds another thread's chunk made meanwhile uses it, and when that chunk fills
// before the batch is done, links the chunk it made itself before making any more: no chunk is
// made and then dropped.
TEST(BlockPool, ABatchFillingAChunkMadeMeanwhileLinksItsOwnBeforeMakingMore) {
    using H = MeanwhileHooks;
    H::reset();
    BlockPool p(10000, H::alloc, H::release);
    H::pool = &p;
    auto& made = H::made;
    const int cap = p.capacityPerChunk();
    ASSERT_LT(cap, 64) << "the other chunk must fill within one run of the batch";
    std::vector<void*> mine(size_t(2 * cap));
    ASSERT_EQ(p.allocateMany(mine.data(), 2 * cap), 2 * cap);
    void* theirs = H::other.get();
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(p.chunkCount(), 3) << "the other thread's, the batch's own, and one more";
    EXPECT_EQ(made, 3) << "every chunk made is linked";
    EXPECT_EQ(p.objectsInUse(), 2 * cap + 1);
    for (void* q : mine)
        BlockPool::release(q);
    BlockPool::release(theirs);
    EXPECT_EQ(p.chunkCount(), 0);
    EXPECT_EQ(made, 0);
}

// A batch takes slots exactly as one allocation after another would, across chunks, and stops
// where no chunk can be had; batches with slots left over give them back.
TEST(BlockPool, BatchesTakeSlotsAsSingleAllocationsWould) {
    chunksAllocated = chunksFreed = 0;
    BlockPool pool(20, &countingAlloc, &countingFree);
    const int cap = pool.capacityPerChunk();
    std::vector<void*> one(size_t(cap) + 5);
    ASSERT_EQ(pool.allocateMany(one.data(), cap + 5), cap + 5);
    EXPECT_EQ(pool.chunkCount(), 2);
    EXPECT_EQ(pool.objectsInUse(), cap + 5);
    for (int i = 1; i < cap; ++i)
        EXPECT_EQ(static_cast<char*>(one[size_t(i)]) - static_cast<char*>(one[size_t(i - 1)]),
                  ptrdiff_t(pool.slotStride()));
    for (void* p : one)
        BlockPool::release(p);
    EXPECT_EQ(pool.chunkCount(), 0);

    failChunks = true;
    void* none[3] = {};
    EXPECT_EQ(pool.allocateMany(none, 3), 0);
    failChunks = false;

    EXPECT_EQ(chunksAllocated, chunksFreed);
}

// An expansion's batch: slots taken up to kBatch at a time, those it did not use given back.
TEST(BlockPool, SlotBatchGivesBackWhatItDidNotUse) {
    BlockPool pool(20);
    std::vector<void*> taken;
    {
        furpools::SlotBatch batch(pool, 100);
        for (int i = 0; i < 70; ++i)
            taken.push_back(batch.take());
        EXPECT_EQ(pool.objectsInUse(), 100) << "a first batch of 64 and then the 36 expected";
    }
    EXPECT_EQ(pool.objectsInUse(), 70);
    {
        furpools::SlotBatch batch(pool, 2);
        for (int i = 0; i < 3; ++i) // more than expected: one at a time
            taken.push_back(batch.take());
    }
    EXPECT_EQ(pool.objectsInUse(), 73);
    EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()).size(), taken.size());
    for (void* p : taken)
        BlockPool::release(p);
    EXPECT_EQ(pool.chunkCount(), 0);
}

TEST(BlockPool, ManyThreadsAtOnce) {
    BlockPool pool(20);
    constexpr int kThreads = 8, kOps = 20000;
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(uint32_t(t) * 7919u + 1u);
            std::vector<uint32_t*> held;
            for (int i = 0; i < kOps; ++i) {
                if (held.empty() || (rng() % 3 != 0 && held.size() < 4000)) {
                    auto* p = static_cast<uint32_t*>(pool.allocate());
                    if (!p) {
                        ++corrupt;
                        continue;
                    }
                    for (int k = 0; k < 5; ++k)
                        p[k] = uint32_t(t) << 24 | uint32_t(i);
                    held.push_back(p);
                } else {
                    size_t k = rng() % held.size();
                    uint32_t* p = held[k];
                    for (int w = 1; w < 5; ++w)
                        if (p[w] != p[0])
                            ++corrupt;
                    if (p[0] >> 24 != uint32_t(t))
                        ++corrupt;
                    held[k] = held.back();
                    held.pop_back();
                    BlockPool::release(p);
                }
            }
            for (uint32_t* p : held)
                BlockPool::release(p);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(corrupt, 0);
    EXPECT_EQ(pool.objectsInUse(), 0);
    EXPECT_EQ(pool.chunkCount(), 0);
}

} // namespace
