#pragma once
// The ray server's state and the parts of its work, private to the server's files. Each part
// has its file: registration, clearing and the counts (RayServer.cpp), the walk of a ray
// (RayServerWalk.cpp), growing the tree (RayServerGrowth.cpp, with the context the primitives
// register their children through in RayServerContext.cpp), and the collapses under a memory
// limit with the gate that holds rays back while they run (RayServerCollapse.cpp).
#include "standins/quon/RayServer.h"
#include "standins/quon/RayServerCounts.h"
#include "standins/quon/RayServerTree.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace QUtils {

#pragma GCC visibility push(hidden)
namespace rayserver {
struct RayWalk;
} // namespace rayserver
#pragma GCC visibility pop

// Hidden from the library's users; the few members marked with the default visibility keep
// their place among the library's exported symbols.
struct __attribute__((visibility("hidden"))) RayServer::Impl {
    using Node = rayserver::Node;
    using Children = rayserver::Children;
    using Group = rayserver::Group;
    using Leaves = rayserver::Leaves;
    using Top = rayserver::Top;

    std::vector<std::unique_ptr<Top>> tops;
    Bvh topBvh;
    std::atomic<bool> topBvhReady{false};
    std::mutex topBvhLock;

    std::atomic<int> nextId{0};
    int64_t limit = 0;

    rayserver::CountLines counts;

    // The collapse gate.
    // Rays in flight, counted by thread in lines of their own: rays on different threads
    // never write the same line.
    struct alignas(64) Flights {
        std::atomic<int> count{0};
    };
    static constexpr int kFlightShards = 16;
    Flights inFlight[kFlightShards];
    std::atomic<int>& flightsOf(int thread) {
        return inFlight[static_cast<unsigned>(thread) % kFlightShards].count;
    }
    bool noneInFlight() const {
        for (const Flights& f : inFlight)
            if (f.count.load() != 0)
                return false;
        return true;
    }
    std::atomic<bool> collapsing{false};
    std::mutex gateLock;
    std::condition_variable gate;

    std::atomic<int64_t> collapses{0};
    std::atomic<int64_t> refused{0};
    std::atomic<int64_t> leftRegistered{0};

    template <class P>
    __attribute__((visibility("default"))) int addTop(P* prim, int flags, int value);
    __attribute__((visibility("default"))) void buildTopBvh();
    __attribute__((visibility("default"))) void enterRay(int thread);
    __attribute__((visibility("default"))) void exitRay(int thread);
    __attribute__((visibility("default"))) void leaveRay(int thread);
    __attribute__((visibility("default"))) void collapseUnderLimit(int thread, int64_t target);
    __attribute__((visibility("default"))) void giveBackFreedPages(int64_t freed);
    int64_t freedSinceTrim = 0; // by collapses, only while they run
    bool collapseVisit(Node& node, int thread, int64_t target);

    // The clock by which collapses find what rays used least lately: it moves on once every
    // kRaysATick rays of any thread, counted by thread, so that no shared line is written for
    // every ray. Never 0 (a node's mark before any ray entered it).
    static constexpr uint32_t kRaysATick = 32;
    // A collapse under the limit gives back this share of it (1 / kCollapseShare) beyond what
    // brings memory under it, so that the rays after it expand for a while before the next.
    static constexpr int64_t kCollapseShare = 4;
    std::atomic<uint32_t> clock{1};
    // What a collapse under the limit may take: an expanded node, or an expanded group (node:
    // null) of siblings' children.
    struct Candidate {
        uint32_t age;
        uint32_t depth;
        Node* node;
        Children* siblings;
        size_t group;
    };
    std::vector<Candidate> candidates; // kept from one collapse to the next
    uint32_t gatherCandidates(Node& node, uint32_t depth, uint32_t now);
    __attribute__((visibility("default"))) void collapseLeastUsed(int thread, int64_t target);
    void collapseNode(Node& node, int thread);
    // Expands the node unless another thread has taken it; false when one has.
    // (ray: the ray that reached the node, or null for an expansion no ray asked for yet.)
    bool tryExpand(Node& node, RayHitRecord* ray, int thread, bool hierarchy);
    // Expands the node, or waits for the thread that has taken it.
    void expand(Node& node, RayHitRecord& ray, int thread) {
        if (!tryExpand(node, &ray, thread, true))
            rayserver::waitExpanded(node);
    }
    void expandGroup(Children& siblings, Group& group, RayHitRecord& ray, int thread);
    void buildGroup(Children& siblings, Group& group, RayHitRecord* ray, int thread);
    void dropGroupOf(Children& siblings, size_t child);
    void collapseGroup(Children& siblings, size_t group, int thread);
    void expandBelow(Node& node, RayHitRecord* ray, int thread);
    void collectLeaves(Node& node, RayHitRecord* ray, int thread, Leaves& leaves);
    int64_t dropLeafBoxes(Node& node);
    void trace(Node& node, rayserver::RayWalk& walk);
};

} // namespace QUtils
