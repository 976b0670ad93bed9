// Growing the ray server's tree: expanding the nodes rays reach, and the groups of siblings
// that expand together with one hierarchy over all the leaves below them.
#include "standins/quon/RayServerContext.h"
#include "standins/quon/RayServerImpl.h"

namespace QUtils {

using namespace rayserver;

namespace {

// Cuts a group's leaves through their own splits. They are all of the static kind: groups
// form only in static trees, whose children are refused any other kind.
class LeafSplitter : public BoxSplitter {
public:
    explicit LeafSplitter(const std::vector<GenericPrimitive*>& leaves) : leaves_(leaves) {}
    bool splits(int item) const override { return leaf(item)->canSplitBBox() != 0; }
    void split(int item, int axis, float position, StaticBox& left, StaticBox& right) override {
        leaf(item)->splitBBox(axis, position, left, right);
    }

private:
    StaticPrimitive* leaf(int item) const {
        return static_cast<StaticPrimitive*>(leaves_[static_cast<size_t>(item)]);
    }
    const std::vector<GenericPrimitive*>& leaves_;
};

} // namespace

bool RayServer::Impl::tryExpand(Node& node, RayHitRecord* ray, int thread, bool hierarchy) {
    uint8_t expected = kCollapsed;
    if (!node.state.compare_exchange_strong(expected, kExpanding, std::memory_order_acquire))
        return false;
    NodeContext context(*this, node, false);
    int held = node.prim->expandRequest(ray, thread, context);
    Counts& n = counts.of(thread);
    add(n.memory, held + context.pendingMemory());
    node.heldBytes = held;
    node.children = context.takeChildren(hierarchy);
    node.children->owner = thread;
    add(n.memory, node.children->ownBytes);
    add(n.ownBytes, node.children->ownBytes);
    add(n.children, static_cast<int64_t>(node.children->count));
    add(n.childReferences, static_cast<int64_t>(referencesOf(*node.children)));
    add(n.expandedNodes, 1);
    add(n.expansions, 1);
    // Publish: the children are complete before the state says so.
    node.state.store(kExpanded, std::memory_order_release);
    return true;
}

// Expands the group's members and everything below them that is not expanded yet, and builds
// the hierarchy over all their leaves. A ray that reaches the group while another thread
// expands it takes members of its own; with none left, it builds parts of the group's
// hierarchy that its builder leaves in the group's share, else it expands another group rather
// than wait idle (the nearest after it in cluster order, which lies near it), so every thread
// that waits for a group works while it waits.
void RayServer::Impl::expandGroup(Children& siblings, Group& group, RayHitRecord& ray, int thread) {
    uint8_t expected = kCollapsed;
    if (group.state.compare_exchange_strong(expected, kExpanding, std::memory_order_acquire)) {
        buildGroup(siblings, group, &ray, thread);
        return;
    }
    for (int m : group.members)
        expandBelow(siblings.nodes[static_cast<size_t>(m)], &ray, thread);
    Hierarchy& h = *siblings.hierarchy;
    const size_t count = h.groupCount;
    const size_t at = static_cast<size_t>(&group - h.groups.get());
    SpinWait wait;
    while (!group.isExpanded()) {
        if (group.share.help())
            continue;
        bool worked = false;
        for (size_t k = 1; k < count && !group.isExpanded(); ++k) {
            Group& other = h.groups[(at + k) % count];
            uint8_t collapsed = kCollapsed;
            if (other.state.load(std::memory_order_relaxed) == kCollapsed &&
                other.state.compare_exchange_strong(collapsed, kExpanding,
                                                    std::memory_order_acquire)) {
                buildGroup(siblings, other, nullptr, thread);
                worked = true;
                break;
            }
        }
        if (!worked)
            wait.once();
    }
}

// The thread that moved the group to expanding builds it.
void RayServer::Impl::buildGroup(Children& siblings, Group& group, RayHitRecord* ray, int thread) {
    Leaves leaves;
    for (int m : group.members)
        collectLeaves(siblings.nodes[static_cast<size_t>(m)], ray, thread, leaves);
    leaves.startFilling();
    for (int m : group.members)
        collectLeaves(siblings.nodes[static_cast<size_t>(m)], ray, thread, leaves);
    // By surface-area cost, with long leaves that lean cut into parts: a hair's segment
    // across its box leaves most of the box empty, and every ray through that emptiness would
    // visit it. The order in which a ray meets the leaves changes no expansion: the hierarchy
    // is built for speed alone.
    LeafSplitter cuts(leaves.prims);
    group.bvh.buildSpatial(std::move(leaves.boxes), cuts, Bvh::Order::Free, &group.share);
    const std::vector<int>& items = group.bvh.slotItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] >= 0)
            group.bvh.setSlotPayload(static_cast<int>(i),
                                     leaves.prims[static_cast<size_t>(items[i])]);
    Counts& n = counts.of(thread);
    add(n.childReferences, static_cast<int64_t>(group.bvh.referenceCount()));
    group.ownBytes = group.bvh.bytes();
    add(n.memory, group.ownBytes);
    add(n.ownBytes, group.ownBytes);
    // The group's hierarchy holds the leaves' boxes now; the members' copies go.
    int64_t freed = 0;
    for (int m : group.members)
        freed += dropLeafBoxes(siblings.nodes[static_cast<size_t>(m)]);
    add(n.memory, -freed);
    add(n.ownBytes, -freed);
    group.state.store(kExpanded, std::memory_order_release);
}

// Expands the node and everything below it that no other thread has taken.
void RayServer::Impl::expandBelow(Node& node, RayHitRecord* ray, int thread) {
    if (!node.expandable || !tryExpand(node, ray, thread, false))
        return;
    for (Node& child : *node.children)
        expandBelow(child, ray, thread);
}

// The leaves below the node, expanding what is not expanded yet or waiting for it.
void RayServer::Impl::collectLeaves(Node& node, RayHitRecord* ray, int thread, Leaves& leaves) {
    if (!node.expandable) {
        leaves.add(node.prim, node.box);
        return;
    }
    if (!node.isExpanded() && !tryExpand(node, ray, thread, false))
        waitExpanded(node);
    const Children& c = *node.children;
    if (c.leaves)
        for (size_t i = 0; i < c.count; ++i)
            leaves.add(c.leaves[i], c.leafBoxes[i]);
    for (Node& child : *node.children)
        collectLeaves(child, ray, thread, leaves);
}

// Frees the leaves' boxes below the node, once its group's hierarchy holds them; the bytes
// freed.
int64_t RayServer::Impl::dropLeafBoxes(Node& node) {
    if (!node.children)
        return 0;
    Children& c = *node.children;
    int64_t freed = 0;
    if (c.leafBoxes) {
        c.leafBoxes.reset();
        const int64_t now = c.countOwnBytes();
        freed += c.ownBytes - now;
        c.ownBytes = now;
    }
    for (Node& child : c)
        freed += dropLeafBoxes(child);
    return freed;
}

} // namespace QUtils
