#include "platform/quon/RayServer.h"

#include "common/ThreadTeam.h"
#include "platform/quon/Bvh.h"
#include "platform/quon/HeapReuse.h"
#include "platform/quon/SpinWait.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace QUtils {

namespace {

struct Top;
struct Children;

// Expansion states of a node. A node is expanded by the one thread that moves it from
// collapsed to expanding; rays that reach it meanwhile wait for it to become expanded, while
// rays elsewhere in the same tree go on.
enum : uint8_t { kCollapsed = 0, kExpanding = 1, kExpanded = 2 };

// One registered primitive: a top-level primitive or a child of an expanded one, in one cache
// line (rays read every node they pass).
struct alignas(64) Node {
    GenericPrimitive* prim = nullptr;
    // Written by the expanding thread before the state becomes kExpanded; read after it is seen.
    Children* children = nullptr;
    // Moving kind: the box over time (held by the parent's children or the top-level entry).
    const MovingBox* movingBox = nullptr;
    std::atomic<uint8_t> state{kCollapsed};
    bool moving = false;
    bool expandable = false;
    bool topLevel = false;
    // Under a memory limit, the server's clock when a ray last entered the node (0: never):
    // collapses take the nodes unused longest first.
    std::atomic<uint32_t> lastUsed{0};
    int memory = 0; // getMemorySize at registration
    int heldBytes = 0;
    // The static kind's box; the moving kind's sweep, a static bound over its whole life.
    StaticBox box;

    bool isExpanded() const { return state.load(std::memory_order_acquire) == kExpanded; }
};
static_assert(sizeof(Node) == 64);

// What the server's own structures take from the heap: the bytes asked for, rounded up to the
// allocator's 16-byte steps, and the allocator's header of each block. The server counts them
// in its memory beside what the primitives report, so a memory limit bounds both.
constexpr int64_t kHeapBlockOverhead = 16;
int64_t heapBytes(size_t bytes) {
    return bytes == 0 ? 0 : int64_t((bytes + 15) / 16 * 16) + kHeapBlockOverhead;
}
template <class T> int64_t vectorBytes(const std::vector<T>& v) {
    return heapBytes(v.capacity() * sizeof(T));
}

// Expandable children that lie near each other and expand together, with one hierarchy over
// all their children. Without groups, a ray that crosses many overlapping siblings (the faces
// of a fur, whose leaning hairs reach over their neighbours) goes down one deep hierarchy
// each; with them it goes down one hierarchy over the hairs of a whole neighbourhood.
struct Group {
    std::vector<int> members; // indexes into the parent's children
    std::atomic<uint8_t> state{kCollapsed};
    std::atomic<uint32_t> lastUsed{0}; // as a node's
    // The leaves below the members, each the payload of its slot in the hierarchy.
    Bvh bvh;
    // Where the thread that builds the hierarchy leaves parts of it for the rays that wait.
    BuildShare share;
    int64_t ownBytes = 0; // of bvh, while built

    bool isExpanded() const { return state.load(std::memory_order_acquire) == kExpanded; }
};

// The leaves of the static kind below a group, as its hierarchy's build takes them.
// Counted in a first pass, so that the arrays take no more than they hold.
struct Leaves {
    std::vector<GenericPrimitive*> prims;
    std::vector<StaticBox> boxes;
    bool counting = true;
    size_t count = 0;

    void add(GenericPrimitive* prim, const StaticBox& box) {
        if (counting) {
            ++count;
            return;
        }
        prims.push_back(prim);
        boxes.push_back(box);
    }
    void startFilling() {
        counting = false;
        prims.reserve(count);
        boxes.reserve(count);
    }
};

// The hierarchy rays walk over an expanded node's children: over the children, or over their
// groups when they have groups.
struct Hierarchy {
    Bvh bvh;
    std::unique_ptr<Group[]> groups;
    size_t groupCount = 0;
    std::vector<int> groupOf; // each child's group, when there are groups

    bool grouped(size_t child) const { return groups && groupOf[child] >= 0; }
};

// The children of an expanded node: one array for all of them, and their hierarchy. Below a
// group's member, where rays go through the group's hierarchy only, there is no hierarchy, and
// children that are all leaves of the static kind are kept as leaves: a primitive each, and
// its box until the group's hierarchy is built over it (they are most of the geometry).
struct Children {
    std::unique_ptr<Node[]> nodes;
    // Instead of nodes: leaves that lie in this object's own block (see withLeaves), so that an
    // expansion takes one block from the heap and a collapse gives back one.
    GenericPrimitive** leaves = nullptr;
    std::unique_ptr<StaticBox[]> leafBoxes;   // the leaves' boxes, until their group is built
    std::unique_ptr<MovingBox[]> movingBoxes; // the moving kind's
    std::unique_ptr<Hierarchy> hierarchy;     // none below a group's member
    size_t count = 0;
    int64_t leafMemory = 0; // the leaves' getMemorySize
    int64_t ownBytes = 0;   // this object and its arrays (the groups' own are the groups')
    int owner = 0;          // the thread that expanded the node, whose heap holds the arrays

    // Children whose leaves come right after the object, in one block.
    static Children* withLeaves(size_t count) {
        void* block = ::operator new(leavesOffset() + count * sizeof(GenericPrimitive*));
        auto* c = ::new (block) Children;
        c->leaves =
            reinterpret_cast<GenericPrimitive**>(static_cast<char*>(block) + leavesOffset());
        c->count = count;
        return c;
    }
    static void* operator new(size_t bytes) { return ::operator new(bytes); }
    static void operator delete(void* block) { ::operator delete(block); }

    size_t nodeCount() const { return nodes ? count : 0; }
    Node* begin() { return nodes.get(); }
    Node* end() { return nodes.get() + nodeCount(); }
    GenericPrimitive* primAt(size_t i) const { return nodes ? nodes[i].prim : leaves[i]; }

    // The bytes of this object and its arrays, with the hierarchy's and the groups' members.
    int64_t countOwnBytes() const {
        int64_t b = heapBytes(leaves ? leavesOffset() + count * sizeof(GenericPrimitive*)
                                     : sizeof(Children));
        if (nodes)
            b += heapBytes(count * sizeof(Node));
        if (leafBoxes)
            b += heapBytes(count * sizeof(StaticBox));
        if (movingBoxes)
            b += heapBytes(count * sizeof(MovingBox));
        if (hierarchy) {
            const Hierarchy& h = *hierarchy;
            b += heapBytes(sizeof(Hierarchy)) + h.bvh.bytes() + vectorBytes(h.groupOf);
            if (h.groups) {
                b += heapBytes(h.groupCount * sizeof(Group));
                for (size_t g = 0; g < h.groupCount; ++g)
                    b += vectorBytes(h.groups[g].members);
            }
        }
        return b;
    }

private:
    static constexpr size_t leavesOffset() {
        return (sizeof(Children) + alignof(GenericPrimitive*) - 1) / alignof(GenericPrimitive*) *
               alignof(GenericPrimitive*);
    }
};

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

struct Top {
    Node node;
    MovingBox movingBox;
    int flags = 0;
    int value = 0;
};

void freeChildren(Node& node) {
    if (!node.children)
        return;
    for (Node& child : *node.children)
        freeChildren(child);
    delete node.children;
    node.children = nullptr;
    node.state.store(kCollapsed, std::memory_order_relaxed);
}

// Takes every node's children below the node out of the tree, unfreed, each into the list of
// the thread that expanded it (lists[owner], one list a thread of the team that frees them).
void detachChildren(Node& node, std::vector<Children*>* lists, size_t threads) {
    if (!node.children)
        return;
    Children* c = node.children;
    for (Node& child : *c)
        detachChildren(child, lists, threads);
    lists[static_cast<size_t>(c->owner) % threads].push_back(c);
    node.children = nullptr;
    node.state.store(kCollapsed, std::memory_order_relaxed);
}

void readBox(StaticPrimitive* p, Top& t) {
    p->getBBox(t.node.box);
    t.node.moving = false;
}

void readBox(MovingPrimitive* p, Top& t) {
    p->getBBox(t.movingBox);
    t.node.moving = true;
    t.node.movingBox = &t.movingBox;
    t.node.box = t.movingBox.sweep();
}

thread_local int traceDepth = 0;
// Rays this thread traced under a memory limit, for the server's clock.
thread_local uint32_t raysTraced = 0;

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

// References a node's children have in the hierarchies rays walk: a grouped node's children
// are reached through their groups, once each; a group's member's, through its group's
// hierarchy (counted as that is built).
size_t referencesOf(const Children& c) {
    if (!c.hierarchy)
        return 0;
    const Hierarchy& h = *c.hierarchy;
    if (!h.groups)
        return h.bvh.referenceCount();
    return static_cast<size_t>(
        std::count_if(h.groupOf.begin(), h.groupOf.end(), [](int g) { return g >= 0; }));
}

// A leaf that reports a hit without naming itself is the hit primitive all the same, also
// when an earlier (farther) hit named another one.
inline void intersectLeaf(GenericPrimitive* leaf, RayHitRecord& ray) {
    GenericPrimitive* before = ray.hitPrimitive;
    if (leaf->intersect(ray) && ray.hitPrimitive == before)
        ray.hitPrimitive = leaf;
}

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

bool anyExpandableStatic(const std::vector<Node*>& nodes) {
    return std::any_of(nodes.begin(), nodes.end(),
                       [](const Node* n) { return n->expandable && !n->moving; });
}

} // namespace

struct RayServer::Impl {
    std::vector<std::unique_ptr<Top>> tops;
    Bvh topBvh;
    std::atomic<bool> topBvhReady{false};
    std::mutex topBvhLock;

    std::atomic<int> nextId{0};
    int64_t limit = 0;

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
    static constexpr int kCountShards = 16;
    Counts counts[kCountShards];
    Counts& countsOf(int thread) { return counts[static_cast<unsigned>(thread) % kCountShards]; }
    static void add(std::atomic<int64_t>& count, int64_t value) {
        count.fetch_add(value, std::memory_order_relaxed);
    }
    int64_t total(std::atomic<int64_t> Counts::*count) const {
        int64_t sum = 0;
        for (const Counts& c : counts)
            sum += (c.*count).load(std::memory_order_relaxed);
        return sum;
    }
    int64_t memoryHeld() const { return total(&Counts::memory); }
    // Nodes expanded now: with none, there is nothing a collapse could give back.
    int64_t nodesExpanded() const { return total(&Counts::expandedNodes); }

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

    template <class P> int addTop(P* prim, int flags, int value);
    void buildTopBvh();
    void enterRay(int thread);
    void exitRay(int thread);
    void leaveRay(int thread);
    void collapseUnderLimit(int thread, int64_t target);
    void giveBackFreedPages(int64_t freed);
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
    uint32_t tick() {
        if (++raysTraced % kRaysATick == 0) {
            const uint32_t next = clock.fetch_add(1, std::memory_order_relaxed) + 1;
            if (next == 0)
                clock.store(1, std::memory_order_relaxed);
        }
        const uint32_t now = clock.load(std::memory_order_relaxed);
        return now != 0 ? now : 1;
    }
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
    void collapseLeastUsed(int thread, int64_t target);
    void collapseNode(Node& node, int thread);
    // Expands the node unless another thread has taken it; false when one has.
    // (ray: the ray that reached the node, or null for an expansion no ray asked for yet.)
    bool tryExpand(Node& node, RayHitRecord* ray, int thread, bool hierarchy);
    void expand(Node& node, RayHitRecord& ray, int thread);
    void expandGroup(Children& siblings, Group& group, RayHitRecord& ray, int thread);
    void buildGroup(Children& siblings, Group& group, RayHitRecord* ray, int thread);
    void dropGroupOf(Children& siblings, size_t child);
    void collapseGroup(Children& siblings, size_t group, int thread);
    void expandBelow(Node& node, RayHitRecord* ray, int thread);
    void collectLeaves(Node& node, RayHitRecord* ray, int thread, Leaves& leaves);
    int64_t dropLeafBoxes(Node& node);
    void trace(Node& node, RayWalk& walk);
};

namespace {

// The context handed to one expansion or collapse of one node.
class NodeContext : public ExpansionContext {
public:
    NodeContext(RayServer::Impl& server, Node& node, bool collapsing)
        : server_(server), node_(node), collapsing_(collapsing) {}

    void aboutToCollapse(int, GenericPrimitive*) override {}

    int reserveIds(int count) override {
        if (count < 0)
            count = 0;
        return server_.nextId.fetch_add(count);
    }

    int registerChild(int, StaticPrimitive* child, GenericPrimitive* parent, int id) override {
        return add(child, parent, id, false);
    }
    int registerChild(int, MovingPrimitive* child, GenericPrimitive* parent, int id) override {
        return add(child, parent, id, true);
    }

    int unregisterChild(int, GenericPrimitive* child) override {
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

    void startCollapse() {
        if (node_.children)
            unregistered_.assign(node_.children->count, false);
    }
    size_t stillRegistered() const {
        return static_cast<size_t>(std::count(unregistered_.begin(), unregistered_.end(), false));
    }

    // The registered children as one array, with their hierarchy built; hierarchy false: the
    // node is a group's member, whose children go into the group's hierarchy instead.
    Children* takeChildren(bool hierarchy) {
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
    int64_t pendingMemory() const {
        int64_t total = 0;
        for (const Pending& p : pending_)
            total += p.memory;
        return total;
    }

private:
    template <class P> int add(P* child, GenericPrimitive* parent, int id, bool moving) {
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

    // A child as registered, before the children become one array.
    struct Pending {
        GenericPrimitive* prim;
        int id;
        bool moving;
        bool expandable;
        int memory;
        StaticBox box;
        MovingBox movingBox;
        StaticBox sweep;
    };
    static void readBox(StaticPrimitive* p, Pending& n) {
        p->getBBox(n.box);
        n.moving = false;
        n.sweep = n.box;
    }
    static void readBox(MovingPrimitive* p, Pending& n) {
        p->getBBox(n.movingBox);
        n.moving = true;
        n.sweep = n.movingBox.sweep();
    }

    // Many expandable siblings of a static tree are grouped, unless memory is limited: groups
    // hold everything below them expanded and come back only whole, so under a limit, where
    // collapses and expansions follow the rays, they would be built again and again.
    bool wantsGroups(const Children& c) const {
        if (node_.moving || server_.limit > 0 || c.count < kFewestGrouped)
            return false;
        for (size_t i = 0; i < c.count; ++i)
            if (!c.nodes[i].expandable)
                return false;
        return true;
    }

    // Groups of children near each other, and the hierarchy over the groups' boxes.
    static void makeGroups(Children& c) {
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

    RayServer::Impl& server_;
    Node& node_;
    bool collapsing_;
    std::vector<Pending> pending_;
    std::vector<bool> unregistered_;
    size_t cursor_ = 0;
};

} // namespace

template <class P> int RayServer::Impl::addTop(P* prim, int flags, int value) {
    if (!prim)
        return 0;
    auto top = std::make_unique<Top>();
    top->flags = flags;
    top->value = value;
    Node& n = top->node;
    n.prim = prim;
    n.topLevel = true;
    readBox(prim, *top);
    n.expandable = prim->isExpandable() != 0;
    n.memory = prim->getMemorySize();
    add(countsOf(0).memory, n.memory);
    tops.push_back(std::move(top));
    topBvhReady.store(false);
    return 1;
}

void RayServer::Impl::buildTopBvh() {
    std::lock_guard<std::mutex> guard(topBvhLock);
    if (topBvhReady.load(std::memory_order_acquire))
        return;
    std::vector<StaticBox> boxes;
    boxes.reserve(tops.size());
    for (const auto& t : tops)
        boxes.push_back(t->node.box);
    topBvh.build(boxes);
    topBvhReady.store(true, std::memory_order_release);
}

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
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void RayServer::Impl::collapseUnderLimit(int thread, int64_t target) {
    bool expected = false;
    if (!collapsing.compare_exchange_strong(expected, true))
        return; // another thread is collapsing already
    {
        std::unique_lock<std::mutex> wait(gateLock);
        gate.wait(wait, [this] { return noneInFlight(); });
    }
    const int64_t before = memoryHeld();
    if (before > target)
        collapseLeastUsed(thread, target);
    giveBackFreedPages(before - memoryHeld());
    {
        std::lock_guard<std::mutex> guard(gateLock);
        collapsing.store(false);
    }
    gate.notify_all();
}

// Ticks since a ray last entered the node or group; the most for one no ray entered yet.
template <class N> uint32_t ageOf(const N& n, uint32_t now) {
    const uint32_t used = n.lastUsed.load(std::memory_order_relaxed);
    return used != 0 ? now - used : UINT32_MAX;
}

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
        if (memoryHeld() <= target)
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
            if (target >= 0 && memoryHeld() <= target)
                return true;
            continue;
        }
        if (collapseVisit(child, thread, target))
            return true;
    }
    collapseNode(node, thread);
    return target >= 0 && memoryHeld() <= target;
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
    Counts& n = countsOf(thread);
    add(n.memory, -held);
    add(n.ownBytes, -c.ownBytes);
    node.heldBytes = 0;
    add(n.children, -static_cast<int64_t>(node.children->count));
    add(n.childReferences, -static_cast<int64_t>(referencesOf(*node.children)));
    freeChildren(node);
    add(n.expandedNodes, -1);
    collapses.fetch_add(1);
}

bool RayServer::Impl::tryExpand(Node& node, RayHitRecord* ray, int thread, bool hierarchy) {
    uint8_t expected = kCollapsed;
    if (!node.state.compare_exchange_strong(expected, kExpanding, std::memory_order_acquire))
        return false;
    NodeContext context(*this, node, false);
    int held = node.prim->expandRequest(ray, thread, context);
    Counts& n = countsOf(thread);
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

// Waits for a node another thread expands (expansions are short, and none waits for one that
// waits for it, so this ends).
template <class N> void waitExpanded(const N& node) {
    SpinWait wait;
    while (!node.isExpanded())
        wait.once();
}

void RayServer::Impl::expand(Node& node, RayHitRecord& ray, int thread) {
    if (!tryExpand(node, &ray, thread, true))
        waitExpanded(node);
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
    Counts& n = countsOf(thread);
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
    Counts& n = countsOf(0);
    add(n.childReferences, -static_cast<int64_t>(group.bvh.referenceCount()));
    group.bvh = Bvh();
    add(n.memory, -group.ownBytes);
    add(n.ownBytes, -group.ownBytes);
    group.ownBytes = 0;
    group.state.store(kCollapsed, std::memory_order_relaxed);
}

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

RayServer::RayServer() : impl_(std::make_unique<Impl>()) {
    keepFreedHeapForReuse();
}

RayServer::~RayServer() {
    clear();
}

int RayServer::getRegistrationValue() const {
    return static_cast<int>(impl_->tops.size());
}

int RayServer::addStaticPrimitive(StaticPrimitive* primitive, int flags, int value) {
    return impl_->addTop(primitive, flags, value);
}

int RayServer::addMovingPrimitive(MovingPrimitive* primitive, int flags, int value) {
    return impl_->addTop(primitive, flags, value);
}

void RayServer::clear() {
    for (auto& top : impl_->tops)
        freeChildren(top->node);
    forgetAll();
}

// A frame's tree is most of what the renderer frees. The team walks the subtrees below the
// tops' children side by side, each walker sorting what it takes by the thread that expanded
// it; then each thread frees what its own expansions allocated, into its own heap. A thread
// that helped free another's would wait on that heap's lock: freeing from many threads into
// one heap costs more than one thread freeing it all.
void RayServer::clear(ThreadTeam& team) {
    const size_t n = team.size();
    if (n < 2) {
        clear();
        return;
    }
    std::vector<std::vector<Children*>> taken(n * n); // [walker * n + owner]
    std::vector<Node*> units;
    for (auto& top : impl_->tops)
        if (top->node.children)
            for (Node& child : *top->node.children)
                units.push_back(&child);
    constexpr size_t kUnitsAChunk = 16;
    team.parallelFor(units.size(), kUnitsAChunk, [&](unsigned slot) {
        return [&, slot](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i)
                detachChildren(*units[i], &taken[slot * n], n);
        };
    });
    for (auto& top : impl_->tops)
        detachChildren(top->node, &taken[0], n);
    // A tree already freed (render end after the frame's end) or never grown leaves nothing to
    // free, and waking the team for it costs about as much as freeing a small tree.
    if (std::all_of(taken.begin(), taken.end(), [](const auto& list) { return list.empty(); })) {
        forgetAll();
        return;
    }
    team.onEachThread([&](unsigned slot) {
        for (size_t walker = 0; walker < n; ++walker)
            for (Children* c : taken[walker * n + slot])
                delete c;
    });
    forgetAll();
}

void RayServer::forgetAll() {
    impl_->tops.clear();
    impl_->topBvh = Bvh();
    impl_->topBvhReady.store(false);
    for (Impl::Counts& c : impl_->counts) {
        c.memory.store(0);
        c.expandedNodes.store(0);
        c.children.store(0);
        c.childReferences.store(0);
        c.ownBytes.store(0);
    }
}

void RayServer::resetIds() {
    impl_->nextId.store(0);
}

void RayServer::setMemoryLimit(int64_t bytes) {
    impl_->limit = bytes > 0 ? bytes : 0;
}

int64_t RayServer::memoryLimit() const {
    return impl_->limit;
}

RayServer::RayScope::RayScope(RayServer& server, int thread) : server_(server), thread_(thread) {
    if (traceDepth++ == 0)
        server_.impl_->enterRay(thread_);
}

RayServer::RayScope::~RayScope() {
    if (--traceDepth == 0)
        server_.impl_->leaveRay(thread_);
}

void RayServer::Impl::leaveRay(int thread) {
    exitRay(thread);
    if (limit > 0 && memoryHeld() > limit && nodesExpanded() > 0)
        collapseUnderLimit(thread, limit - limit / kCollapseShare);
}

int RayServer::traceRay(RayHitRecord& ray, int thread) {
    Impl& s = *impl_;
    if (!s.topBvhReady.load(std::memory_order_acquire))
        s.buildTopBvh();
    RayScope scope(*this, thread);
    RaySlab slab(ray.origin, ray.direction);
    RayWalk walk{ray, slab, thread};
    if (s.limit > 0)
        walk.now = s.tick();
    s.topBvh.traverse(
        slab, ray.tMin, [&]() { return ray.bestDistance; },
        [&](int item) { s.trace(s.tops[static_cast<size_t>(item)]->node, walk); });
    return ray.hasHit() ? 1 : 0;
}

void RayServer::collapseAll(int thread) {
    for (auto& top : impl_->tops)
        if (top->node.isExpanded())
            impl_->collapseVisit(top->node, thread, -1);
}

int64_t RayServer::memoryInUse() const {
    return impl_->memoryHeld();
}

int RayServer::topLevelCount() const {
    return static_cast<int>(impl_->tops.size());
}

RayServerStats RayServer::stats() const {
    RayServerStats r;
    r.expansions = impl_->total(&Impl::Counts::expansions);
    r.collapses = impl_->collapses.load();
    r.refusedRegistrations = impl_->refused.load();
    r.childrenLeftRegistered = impl_->leftRegistered.load();
    r.children = impl_->total(&Impl::Counts::children);
    r.childReferences = impl_->total(&Impl::Counts::childReferences);
    r.serverBytes = impl_->total(&Impl::Counts::ownBytes);
    return r;
}

} // namespace QUtils
