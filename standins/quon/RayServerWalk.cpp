// The walk of one ray through the ray server's tree: down the hierarchies over the boxes it
// reaches, expanding what it reaches first, to the leaves it tests for the nearest hit. The
// walk is the renderer's inner loop: its steps (the hierarchies' traversals, the leaves' tests,
// the marks of use, the check for a node met again) lie in this one file with it, so that the
// compiler inlines them into it; growing the tree, which a ray asks for once a node, is called.
#include "standins/quon/RayServerImpl.h"

namespace QUtils {

namespace {

thread_local int traceDepth = 0;
// Rays this thread traced under a memory limit, for the server's clock.
thread_local uint32_t raysTraced = 0;

} // namespace

namespace rayserver {

// One ray's way through the tree. An expandable node met again through another part of it
// (a spatial split gave it references in more than one leaf) is not traced again: every hit
// it holds nearer than the ray's best distance was found the first time.
struct RayWalk {
    RayHitRecord& ray;
    const RaySlab& slab;
    int thread;
    // Under a memory limit the server's clock at the ray's start, else 0 (nothing is marked).
    uint32_t now = 0;
    static constexpr unsigned kRecent = 8;
    const Node* recent[kRecent] = {};
    unsigned next = 0;

    // True when the node was traced lately; else remembers it.
    bool seen(const Node* node) {
        for (const Node* r : recent)
            if (r == node)
                return true;
        recent[next++ % kRecent] = node;
        return false;
    }
};

} // namespace rayserver

using namespace rayserver;

namespace {

// Notes that a ray entered the node or group now (a write only the first time in a tick of the
// clock, so that rays that pass it again and again read its line without taking it). A mark
// never goes back: a ray that started before another may enter the node after it.
template <class N> inline void markUsed(N& n, uint32_t now) {
    if (now == 0)
        return;
    uint32_t last = n.lastUsed.load(std::memory_order_relaxed);
    while (static_cast<int32_t>(now - last) > 0 &&
           !n.lastUsed.compare_exchange_weak(last, now, std::memory_order_relaxed)) {
    }
}

// A leaf that reports a hit without naming itself is the hit primitive all the same, also
// when an earlier (farther) hit named another one.
inline void intersectLeaf(GenericPrimitive* leaf, RayHitRecord& ray) {
    GenericPrimitive* before = ray.hitPrimitive;
    if (leaf->intersect(ray) && ray.hitPrimitive == before)
        ray.hitPrimitive = leaf;
}

// The server's clock for a ray that starts now (see RayServer::Impl::clock).
uint32_t tick(RayServer::Impl& s) {
    if (++raysTraced % RayServer::Impl::kRaysATick == 0) {
        const uint32_t next = s.clock.fetch_add(1, std::memory_order_relaxed) + 1;
        if (next == 0)
            s.clock.store(1, std::memory_order_relaxed);
    }
    const uint32_t now = s.clock.load(std::memory_order_relaxed);
    return now != 0 ? now : 1;
}

} // namespace

// The ray has met the node's reference in its parent's hierarchy, which lies inside the node's
// box (for the moving kind inside its sweep: the box at the ray's time is tested here).
void RayServer::Impl::trace(Node& node, RayWalk& walk) {
    RayHitRecord& ray = walk.ray;
    if (node.moving) {
        if (!node.movingBox->existsAt(ray.time))
            return;
        if (!walk.slab.hits(node.movingBox->at(ray.time), ray.tMin, ray.bestDistance, nullptr))
            return;
    }
    if (!node.expandable) {
        intersectLeaf(node.prim, ray);
        return;
    }
    if (walk.seen(&node))
        return;
    markUsed(node, walk.now);
    if (!node.isExpanded())
        expand(node, ray, walk.thread);
    Children& c = *node.children;
    if (!c.hierarchy)
        return; // a group's member: rays reach its leaves through the group
    Hierarchy& h = *c.hierarchy;
    auto far = [&]() { return ray.bestDistance; };
    if (!h.groups) {
        Node* nodes = c.nodes.get();
        h.bvh.traverse(walk.slab, ray.tMin, far,
                       [&](int item) { trace(nodes[static_cast<size_t>(item)], walk); });
        return;
    }
    h.bvh.traverse(walk.slab, ray.tMin, far, [&](int g) {
        Group& group = h.groups[static_cast<size_t>(g)];
        markUsed(group, walk.now);
        if (!group.isExpanded())
            expandGroup(c, group, ray, walk.thread);
        const Bvh& bvh = group.bvh;
        bvh.traverseSlots(
            walk.slab, ray.tMin, far,
            [&](int slot) {
                intersectLeaf(static_cast<GenericPrimitive*>(bvh.slotPayload(slot)), ray);
            },
            [&](int slot) { __builtin_prefetch(bvh.slotPayload(slot)); });
    });
}

RayServer::RayScope::RayScope(RayServer& server, int thread) : server_(server), thread_(thread) {
    if (traceDepth++ == 0)
        server_.impl_->enterRay(thread_);
}

RayServer::RayScope::~RayScope() {
    if (--traceDepth == 0)
        server_.impl_->leaveRay(thread_);
}

int RayServer::traceRay(RayHitRecord& ray, int thread) {
    Impl& s = *impl_;
    if (!s.topBvhReady.load(std::memory_order_acquire))
        s.buildTopBvh();
    RayScope scope(*this, thread);
    RaySlab slab(ray.origin, ray.direction);
    RayWalk walk{ray, slab, thread};
    if (s.limit > 0)
        walk.now = tick(s);
    s.topBvh.traverse(
        slab, ray.tMin, [&]() { return ray.bestDistance; },
        [&](int item) { s.trace(s.tops[static_cast<size_t>(item)]->node, walk); });
    return ray.hasHit() ? 1 : 0;
}

} // namespace QUtils
