#include "standins/quon/RayServerContext.h"

#include "standins/quon/RayServerImpl.h"

namespace QUtils::rayserver {

namespace {

// Siblings in one group at most. Larger groups give fewer overlapping hierarchies a ray must
// walk, but longer expansions for the rays that reach a group (which the waiting rays share),
// fewer groups to share out among the threads while the tree grows, and more of the tree
// grown for the first ray that reaches a group. Over a fur's faces, whose hairs lean over
// their neighbours, 64 leaves a ray little more than one group's hierarchy to walk where 16
// left it nearly three, while a tree grown on every core still grows as fast (the threads that
// wait for a group expand its members and build parts of its hierarchy); at 128 it no longer
// does.
constexpr int kGroupSize = 64;
// Fewer expandable siblings than this are not grouped.
constexpr size_t kFewestGrouped = 32;

// Cuts children of the static kind through their own splits, for a spatial build over them.
class ChildSplitter : public BoxSplitter {
public:
    explicit ChildSplitter(const std::vector<Node*>& nodes) : nodes_(nodes) {}
    bool splits(int item) const override {
        const Node& n = *nodes_[static_cast<size_t>(item)];
        return n.expandable && !n.moving && staticPrim(n)->canSplitBBox() != 0;
    }
    void split(int item, int axis, float position, StaticBox& left, StaticBox& right) override {
        staticPrim(*nodes_[static_cast<size_t>(item)])->splitBBox(axis, position, left, right);
    }

private:
    // Children of a static tree were registered as static primitives.
    static StaticPrimitive* staticPrim(const Node& n) {
        return static_cast<StaticPrimitive*>(n.prim);
    }
    const std::vector<Node*>& nodes_;
};

// The hierarchy over the nodes, item i being nodes[i]: spatial, cutting long expandable
// children into parts, or by median splits.
void buildHierarchy(Bvh& bvh, const std::vector<Node*>& nodes, bool spatial) {
    std::vector<StaticBox> boxes(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        boxes[i] = nodes[i]->box;
    if (spatial) {
        ChildSplitter splitter(nodes);
        bvh.buildSpatial(std::move(boxes), splitter);
    } else {
        bvh.build(boxes);
    }
}

bool anyExpandableStatic(const std::vector<Node*>& nodes) {
    return std::any_of(nodes.begin(), nodes.end(),
                       [](const Node* n) { return n->expandable && !n->moving; });
}

} // namespace

int NodeContext::reserveIds(int count) {
    if (count < 0)
        count = 0;
    return server_.nextId.fetch_add(count);
}

int NodeContext::registerChild(int, StaticPrimitive* child, GenericPrimitive* parent, int id) {
    return add(child, parent, id, false);
}

int NodeContext::registerChild(int, MovingPrimitive* child, GenericPrimitive* parent, int id) {
    return add(child, parent, id, true);
}

int NodeContext::unregisterChild(int, GenericPrimitive* child) {
    if (!collapsing_ || !node_.children || !child)
        return 0;
    const Children& c = *node_.children;
    // Children are usually unregistered in the order they were registered: start looking
    // where the last one was found.
    size_t n = c.count;
    for (size_t k = 0; k < n; ++k) {
        size_t i = (cursor_ + k) % n;
        if (c.primAt(i) == child && !unregistered_[i]) {
            unregistered_[i] = true;
            cursor_ = i + 1;
            return 1;
        }
    }
    return 0;
}

Children* NodeContext::takeChildren(bool hierarchy) {
    if (!hierarchy && !node_.moving &&
        std::none_of(pending_.begin(), pending_.end(),
                     [](const Pending& p) { return p.expandable; })) {
        auto* c = Children::withLeaves(pending_.size());
        c->leafBoxes.reset(new StaticBox[c->count]);
        for (size_t i = 0; i < c->count; ++i) {
            c->leaves[i] = pending_[i].prim;
            c->leafBoxes[i] = pending_[i].sweep;
            c->leafMemory += pending_[i].memory;
        }
        pending_.clear();
        c->ownBytes = c->countOwnBytes();
        return c;
    }
    auto* c = new Children;
    c->count = pending_.size();
    c->nodes.reset(new Node[c->count]);
    if (node_.moving)
        c->movingBoxes.reset(new MovingBox[c->count]);
    for (size_t i = 0; i < c->count; ++i) {
        const Pending& p = pending_[i];
        Node& n = c->nodes[i];
        n.prim = p.prim;
        n.moving = node_.moving;
        n.expandable = p.expandable;
        n.memory = p.memory;
        n.box = p.sweep;
        if (node_.moving) {
            c->movingBoxes[i] = p.movingBox;
            n.movingBox = &c->movingBoxes[i];
        }
    }
    pending_.clear();
    if (!hierarchy) {
        c->ownBytes = c->countOwnBytes();
        return c;
    }
    c->hierarchy = std::make_unique<Hierarchy>();
    if (wantsGroups(*c)) {
        makeGroups(*c);
        c->ownBytes = c->countOwnBytes();
        return c;
    }
    std::vector<Node*> nodes(c->count);
    for (size_t i = 0; i < c->count; ++i)
        nodes[i] = &c->nodes[i];
    // Long children are cut into parts through their own splits where a ray that reaches
    // one goes on into a subtree: below the top level (a top-level primitive's children
    // are built while every ray of the frame waits, and their splits may cost as much as
    // their expansion), in static trees, without a memory limit. Elsewhere (leaves, moving
    // trees) they stay whole, and under a limit too: there nodes are expanded again after
    // each collapse that took them, where the cuts cost more than the rays they save, and
    // their references take memory from the limit.
    buildHierarchy(c->hierarchy->bvh, nodes,
                   server_.limit == 0 && !node_.topLevel && anyExpandableStatic(nodes));
    c->ownBytes = c->countOwnBytes();
    return c;
}

template <class P> int NodeContext::add(P* child, GenericPrimitive* parent, int id, bool moving) {
    if (collapsing_ || !child || parent != node_.prim || moving != node_.moving) {
        server_.refused.fetch_add(1);
        return 0;
    }
    Pending p;
    p.prim = child;
    p.id = id;
    readBox(child, p);
    p.expandable = child->isExpandable() != 0;
    p.memory = child->getMemorySize();
    pending_.push_back(p);
    return 1;
}

// Many expandable siblings of a static tree are grouped, unless memory is limited: groups
// hold everything below them expanded and come back only whole, so under a limit, where
// collapses and expansions follow the rays, they would be built again and again.
bool NodeContext::wantsGroups(const Children& c) const {
    if (node_.moving || server_.limit > 0 || c.count < kFewestGrouped)
        return false;
    for (size_t i = 0; i < c.count; ++i)
        if (!c.nodes[i].expandable)
            return false;
    return true;
}

// Groups of children near each other, and the hierarchy over the groups' boxes.
void NodeContext::makeGroups(Children& c) {
    std::vector<StaticBox> boxes(c.count);
    for (size_t i = 0; i < c.count; ++i)
        boxes[i] = c.nodes[i].box;
    std::vector<int> order, starts;
    clusterBoxes(boxes, kGroupSize, order, starts);
    const size_t groups = starts.size() - 1;
    Hierarchy& h = *c.hierarchy;
    h.groups.reset(new Group[groups]);
    h.groupCount = groups;
    h.groupOf.assign(c.count, -1);
    std::vector<StaticBox> groupBoxes(groups);
    for (size_t g = 0; g < groups; ++g) {
        for (int k = starts[g]; k < starts[g + 1]; ++k) {
            const int child = order[static_cast<size_t>(k)];
            h.groups[g].members.push_back(child);
            h.groupOf[static_cast<size_t>(child)] = static_cast<int>(g);
            groupBoxes[g].add(boxes[static_cast<size_t>(child)]);
        }
    }
    h.bvh.build(groupBoxes);
}

} // namespace QUtils::rayserver
