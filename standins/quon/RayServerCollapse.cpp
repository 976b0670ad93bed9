// Collapsing the ray server's tree: under a memory limit what rays used least lately, once no
// ray is in flight (the gate holds new rays back meanwhile); and everything, on request.
#include "platform/os/HeapPages.h"
#include "standins/quon/RayServerContext.h"
#include "standins/quon/RayServerImpl.h"

#include <algorithm>

namespace QUtils {

using namespace rayserver;

void RayServer::Impl::enterRay(int thread) {
    std::atomic<int>& flights = flightsOf(thread);
    for (;;) {
        flights.fetch_add(1);
        if (!collapsing.load())
            return;
        // A collapse is waiting for the rays in flight: step back and wait for it.
        flights.fetch_sub(1);
        {
            std::lock_guard<std::mutex> guard(gateLock);
            gate.notify_all();
        }
        std::unique_lock<std::mutex> wait(gateLock);
        gate.wait(wait, [this] { return !collapsing.load(); });
    }
}

void RayServer::Impl::exitRay(int thread) {
    flightsOf(thread).fetch_sub(1);
    if (collapsing.load()) {
        std::lock_guard<std::mutex> guard(gateLock);
        gate.notify_all();
    }
}

void RayServer::Impl::leaveRay(int thread) {
    exitRay(thread);
    if (limit > 0 && counts.memoryHeld() > limit && counts.nodesExpanded() > 0)
        collapseUnderLimit(thread, limit - limit / kCollapseShare);
}

// Collapses free memory on the collapsing thread, but every render thread's expansions took it
// from the allocator's heap of their own thread, where it stays for that thread alone: under a
// limit that collapses again and again, the heaps would each grow towards the whole tree. Once
// collapses have freed as much as the limit, the free pages of all heaps go back to the system
// (no ray is in flight meanwhile). Not more often: a thread's heap takes back what was freed in
// it for its next expansions, and every page given back is faulted in again by the next.
void RayServer::Impl::giveBackFreedPages(int64_t freed) {
    freedSinceTrim += freed > 0 ? freed : 0;
    if (freedSinceTrim < std::max<int64_t>(limit, int64_t(1) << 20))
        return;
    freedSinceTrim = 0;
    os::giveBackFreeHeapPages();
}

void RayServer::Impl::collapseUnderLimit(int thread, int64_t target) {
    bool expected = false;
    if (!collapsing.compare_exchange_strong(expected, true))
        return; // another thread is collapsing already
    {
        std::unique_lock<std::mutex> wait(gateLock);
        gate.wait(wait, [this] { return noneInFlight(); });
    }
    const int64_t before = counts.memoryHeld();
    if (before > target)
        collapseLeastUsed(thread, target);
    giveBackFreedPages(before - counts.memoryHeld());
    {
        std::lock_guard<std::mutex> guard(gateLock);
        collapsing.store(false);
    }
    gate.notify_all();
}

namespace {

// Ticks since a ray last entered the node or group; the most for one no ray entered yet.
template <class N> uint32_t ageOf(const N& n, uint32_t now) {
    const uint32_t used = n.lastUsed.load(std::memory_order_relaxed);
    return used != 0 ? now - used : UINT32_MAX;
}

} // namespace

// The expanded nodes at and below the node, and the expanded groups of their children, each
// with how long ago a ray last entered it or anything below it and how deep it lies; the
// node's own such age. A group's members and everything below them go with the group.
uint32_t RayServer::Impl::gatherCandidates(Node& node, uint32_t depth, uint32_t now) {
    uint32_t age = ageOf(node, now);
    Children& c = *node.children;
    const Hierarchy* h = c.hierarchy.get();
    for (size_t i = 0; i < c.nodeCount(); ++i)
        if (c.nodes[i].isExpanded() && (!h || !h->grouped(i)))
            age = std::min(age, gatherCandidates(c.nodes[i], depth + 1, now));
    if (h && h->groups)
        for (size_t g = 0; g < h->groupCount; ++g)
            if (h->groups[g].isExpanded()) {
                const uint32_t groupAge = ageOf(h->groups[g], now);
                candidates.push_back({groupAge, depth + 1, nullptr, &c, g});
                age = std::min(age, groupAge);
            }
    candidates.push_back({age, depth, &node, nullptr, 0});
    return age;
}

// Collapses what rays used least lately until memory is at or below the target: the nodes and
// groups that no ray entered for longest first, and of those last entered at the same tick the
// deeper first. A node counts as used as lately as anything below it, so children always go
// before their parents, and no candidate is met after its parent freed it.
void RayServer::Impl::collapseLeastUsed(int thread, int64_t target) {
    const uint32_t now = clock.load(std::memory_order_relaxed);
    candidates.clear();
    for (auto& top : tops)
        if (top->node.isExpanded())
            gatherCandidates(top->node, 0, now);
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.age != b.age ? a.age > b.age : a.depth > b.depth;
    });
    for (const Candidate& c : candidates) {
        if (counts.memoryHeld() <= target)
            break;
        if (!c.node) {
            if (c.siblings->hierarchy->groups[c.group].isExpanded())
                collapseGroup(*c.siblings, c.group, thread);
        } else if (c.node->isExpanded()) {
            collapseNode(*c.node, thread);
        }
    }
    candidates.clear();
}

// Collapses the node's expanded descendants and then the node; stops as soon as memory is at
// or below target (target < 0: never). True when it stopped there.
bool RayServer::Impl::collapseVisit(Node& node, int thread, int64_t target) {
    Children& c = *node.children;
    for (size_t i = 0; i < c.nodeCount(); ++i) {
        Node& child = c.nodes[i];
        if (!child.isExpanded())
            continue;
        if (c.hierarchy && c.hierarchy->grouped(i)) {
            // A group goes as a whole, as it expands: one of its members alone would give
            // back little, and the next ray to reach the group would build it all again.
            collapseGroup(c, static_cast<size_t>(c.hierarchy->groupOf[i]), thread);
            if (target >= 0 && counts.memoryHeld() <= target)
                return true;
            continue;
        }
        if (collapseVisit(child, thread, target))
            return true;
    }
    collapseNode(node, thread);
    return target >= 0 && counts.memoryHeld() <= target;
}

void RayServer::Impl::collapseNode(Node& node, int thread) {
    Children& c = *node.children;
    for (size_t i = 0; i < c.nodeCount(); ++i)
        if (c.nodes[i].isExpanded()) {
            dropGroupOf(c, i);
            collapseNode(c.nodes[i], thread);
        }
    NodeContext context(*this, node, true);
    context.startCollapse();
    node.prim->collapseRequest(nullptr, thread, context);
    leftRegistered.fetch_add(static_cast<int64_t>(context.stillRegistered()));
    int64_t held = node.heldBytes + c.leafMemory + c.ownBytes;
    for (const Node& child : c)
        held += child.memory;
    Counts& n = counts.of(thread);
    add(n.memory, -held);
    add(n.ownBytes, -c.ownBytes);
    node.heldBytes = 0;
    add(n.children, -static_cast<int64_t>(node.children->count));
    add(n.childReferences, -static_cast<int64_t>(referencesOf(*node.children)));
    freeChildren(node);
    add(n.expandedNodes, -1);
    collapses.fetch_add(1);
}

// Collapses every expanded member of the group, with its hierarchy first.
void RayServer::Impl::collapseGroup(Children& siblings, size_t group, int thread) {
    for (int m : siblings.hierarchy->groups[group].members) {
        Node& member = siblings.nodes[static_cast<size_t>(m)];
        if (!member.isExpanded())
            continue;
        dropGroupOf(siblings, static_cast<size_t>(m));
        collapseNode(member, thread);
    }
}

// A member's children are about to go: its group's hierarchy goes first (while no ray is in
// flight); the next ray that reaches the group builds it again.
void RayServer::Impl::dropGroupOf(Children& siblings, size_t child) {
    if (!siblings.hierarchy || !siblings.hierarchy->grouped(child))
        return;
    Hierarchy& h = *siblings.hierarchy;
    Group& group = h.groups[static_cast<size_t>(h.groupOf[child])];
    if (!group.isExpanded())
        return;
    // No ray is in flight: any thread's line will do.
    Counts& n = counts.of(0);
    add(n.childReferences, -static_cast<int64_t>(group.bvh.referenceCount()));
    group.bvh = Bvh();
    add(n.memory, -group.ownBytes);
    add(n.ownBytes, -group.ownBytes);
    group.ownBytes = 0;
    group.state.store(kCollapsed, std::memory_order_relaxed);
}

void RayServer::collapseAll(int thread) {
    for (auto& top : impl_->tops)
        if (top->node.isExpanded())
            impl_->collapseVisit(top->node, thread, -1);
}

} // namespace QUtils
