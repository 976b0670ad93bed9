#pragma once
// The ray server's memory count, private to the server's files: what its own structures take
// from the heap, and the counts every expansion and collapse changes.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Not exported from the library, as none of the server's parts is.
#pragma GCC visibility push(hidden)
namespace QUtils::rayserver {

// What the server's own structures take from the heap: the bytes asked for, rounded up to the
// allocator's 16-byte steps, and the allocator's header of each block. The server counts them
// in its memory beside what the primitives report, so a memory limit bounds both.
constexpr int64_t kHeapBlockOverhead = 16;
inline int64_t heapBytes(size_t bytes) {
    return bytes == 0 ? 0 : int64_t((bytes + 15) / 16 * 16) + kHeapBlockOverhead;
}
template <class T> int64_t vectorBytes(const std::vector<T>& v) {
    return heapBytes(v.capacity() * sizeof(T));
}

// The counts every expansion and collapse changes, kept by thread in lines of their own
// (each count is the sum over the lines): threads that expand at the same time never
// write the same line, where one shared line would pass between the cores at every
// expansion. A thread may change any count up or down.
struct alignas(64) Counts {
    std::atomic<int64_t> memory{0};
    std::atomic<int64_t> ownBytes{0}; // the server's own structures, counted in memory too
    std::atomic<int64_t> expandedNodes{0};
    std::atomic<int64_t> expansions{0};
    std::atomic<int64_t> children{0};
    std::atomic<int64_t> childReferences{0};
};

inline void add(std::atomic<int64_t>& count, int64_t value) {
    count.fetch_add(value, std::memory_order_relaxed);
}

// The lines of all threads.
struct CountLines {
    static constexpr int kShards = 16;
    Counts lines[kShards];

    Counts& of(int thread) { return lines[static_cast<unsigned>(thread) % kShards]; }
    int64_t total(std::atomic<int64_t> Counts::*count) const {
        int64_t sum = 0;
        for (const Counts& c : lines)
            sum += (c.*count).load(std::memory_order_relaxed);
        return sum;
    }
    int64_t memoryHeld() const { return total(&Counts::memory); }
    // Nodes expanded now: with none, there is nothing a collapse could give back.
    int64_t nodesExpanded() const { return total(&Counts::expandedNodes); }
    // Everything the tree held is gone (the expansions made stay counted).
    void forgetTree() {
        for (Counts& c : lines) {
            c.memory.store(0);
            c.expandedNodes.store(0);
            c.children.store(0);
            c.childReferences.store(0);
            c.ownBytes.store(0);
        }
    }
};

} // namespace QUtils::rayserver
#pragma GCC visibility pop
