#pragma once
// The ray server's tree, private to the server's files: the nodes of the registered
// primitives, the children of an expanded node with the hierarchy rays walk over them, and
// the groups of siblings that expand together.
#include "standins/quon/Bvh.h"
#include "standins/quon/GenericPrimitive.h"
#include "standins/quon/RayServerCounts.h"
#include "standins/quon/SpinWait.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// Not exported from the library, as none of the server's parts is.
#pragma GCC visibility push(hidden)
namespace QUtils::rayserver {

struct Children;

// Expansion states of a node. A node is expanded by the one thread that moves it from
// collapsed to expanding; rays that reach it meanwhile wait for it to become expanded, while
// rays elsewhere in the same tree go on.
enum : uint8_t { kCollapsed = 0, kExpanding = 1, kExpanded = 2 };

// One registered primitive: a top-level primitive or a child of an expanded one, in one cache
// line (rays read every node they pass).
struct alignas(64) Node {
    GenericPrimitive* prim = nullptr;
    // Written by the expanding thread before the state becomes kExpanded; read after it is
    // seen.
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

// A top-level primitive as registered.
struct Top {
    Node node;
    MovingBox movingBox;
    int flags = 0;
    int value = 0;
};

// Frees every node's children below the node.
void freeChildren(Node& node);
// Takes every node's children below the node out of the tree, unfreed, each into the list of
// the thread that expanded it (lists[owner], one list a thread of the team that frees them).
void detachChildren(Node& node, std::vector<Children*>* lists, size_t threads);
// References a node's children have in the hierarchies rays walk: a grouped node's children
// are reached through their groups, once each; a group's member's, through its group's
// hierarchy (counted as that is built).
size_t referencesOf(const Children& c);

// Waits for a node another thread expands (expansions are short, and none waits for one that
// waits for it, so this ends). Rare, and kept out of the walk's code.
template <class N> [[gnu::noinline]] void waitExpanded(const N& node) {
    SpinWait wait;
    while (!node.isExpanded())
        wait.once();
}

} // namespace QUtils::rayserver
#pragma GCC visibility pop
