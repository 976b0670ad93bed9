/*
 * Frees or detaches all children below a node, deepest first, and counts a node's references in
 * the hierarchies rays walk; both removals leave the node collapsed, so a later ray can expand it
 * again.
 */
#include "standins/quon/RayServerTree.h"

#include <algorithm>

namespace QUtils::rayserver {

void freeChildren(Node& node) {
    if (!node.children)
        return;
    for (Node& child : *node.children)
        freeChildren(child);
    delete node.children;
    node.children = nullptr;
    node.state.store(kCollapsed, std::memory_order_relaxed);
}

void detachChildren(Node& node, std::vector<Children*>* lists, size_t threads) {
    if (!node.children)
        return;
    Children* c = node.children;
    for (Node& child : *c)
        detachChildren(child, lists, threads);
    // Owner 5 with 4 threads goes to lists[1].
    lists[static_cast<size_t>(c->owner) % threads].push_back(c);
    node.children = nullptr;
    node.state.store(kCollapsed, std::memory_order_relaxed);
}

size_t referencesOf(const Children& c) {
    if (!c.hierarchy)
        return 0;
    const Hierarchy& h = *c.hierarchy;
    // Without groups the hierarchy's references count; with groups, one per child that has a
    // group.
    if (!h.groups)
        return h.bvh.referenceCount();
    return static_cast<size_t>(
        std::count_if(h.groupOf.begin(), h.groupOf.end(), [](int g) { return g >= 0; }));
}

} // namespace QUtils::rayserver
