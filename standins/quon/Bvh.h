#pragma once
// A bounding-volume hierarchy over a list of static boxes, and the ray slab test the ray server
// uses for boxes. Internal to the ray server.
#include "standins/quon/BoxLanes.h"
#include "standins/quon/Boxes.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace QUtils {

// A ray prepared for box tests. Boxes are tested with a small tolerance, so that hits computed
// on a box's boundary are not lost to rounding.
class RaySlab {
public:
    RaySlab(const Vector& origin, const Vector& direction);
    // True when the ray meets the box for a distance in [t0, t1]; *entry (may be null) receives
    // the first such distance.
    bool hits(const StaticBox& box, double t0, double t1, double* entry) const;
    // The same for a box that already carries the tolerance (see widened).
    bool hitsWidened(const StaticBox& box, double t0, double t1, double* entry) const;
    // The box grown by the tolerance of the test, rounded outwards.
    static StaticBox widened(const StaticBox& box);
    // The same ray for tests of four boxes at a time.
    const LaneRay& lanes() const { return lanes_; }

private:
    // The double-precision form of the ray, made on the first test that needs it: most rays
    // only ever meet boxes four or eight at a time.
    void prepare() const;

    LaneRay lanes_;
    Vector rayOrigin_, rayDirection_;
    mutable double origin_[3];
    mutable double inverse_[3];
    mutable bool parallel_[3];
    mutable bool valid_ = false;
    mutable bool prepared_ = false;
};

// How a spatial build may cut an item at a plane.
class BoxSplitter {
public:
    // True when the item's split may be asked for (it is cheap and gives useful boxes).
    virtual bool splits(int item) const = 0;
    // The item's parts on either side of the plane axis = position (each may be empty).
    virtual void split(int item, int axis, float position, StaticBox& left, StaticBox& right) = 0;

protected:
    ~BoxSplitter() = default;
};

// Items [0, boxes.size()) in clusters of at most maxSize items whose boxes lie near each
// other: the items in cluster order, and where each cluster starts in it (one entry more, the
// end). Empty boxes are left out. Lists are halved at the median centre along the axis where
// the centres spread most, as Bvh::build does.
void clusterBoxes(const std::vector<StaticBox>& boxes, int maxSize, std::vector<int>& order,
                  std::vector<int>& starts);

// Where a surface-area build (Bvh::buildSpatial) given a share leaves parts of its work (the
// subtrees over many items) for other threads: a thread that calls help() while the build runs
// builds one of them. The hierarchy is the same whoever builds which part. A share serves one
// build at a time, and outlives it.
class BuildShare {
public:
    BuildShare();
    ~BuildShare();
    BuildShare(const BuildShare&) = delete;
    BuildShare& operator=(const BuildShare&) = delete;

    // Builds one part that waits in the share on the calling thread; false when none waits.
    bool help() { return help(0); }

private:
    friend class Bvh;
    struct Task;
    // Only parts at least this deep in the tree: a builder waiting for a part of depth d helps
    // with deeper ones, so waits nest no deeper than the tree.
    bool help(int minDepth);
    // A part of the running build left for whoever comes first; await() runs it on the calling
    // thread unless another thread took it, and else helps with deeper parts until it is done.
    Task* offer(std::function<void()> run, int depth);
    void await(Task* task);
    // Forgets the parts of a build whose parts are all done.
    void reset();

    std::mutex lock_;
    std::vector<Task*> waiting_;               // may hold parts already taken back
    std::atomic<int> waitingCount_{0};         // waiting_.size(), read without the lock
    std::vector<std::unique_ptr<Task>> tasks_; // every part of the running build
};

class Bvh {
public:
    // Items are the indexes into boxes; empty boxes are left out (no ray reaches them). Nodes
    // split at the median centre along the axis where the centres spread most.
    void build(const std::vector<StaticBox>& boxes);
    // The same items split by surface-area cost, after long items that lean or bend (hairs side
    // by side, whose boxes overlap each other) were cut into parts through the splitter, so
    // that leaves hold the parts near each other. An item may then sit in more than one leaf,
    // and a ray may visit it more than once; references stay at or below kMaxReferences times
    // the item count. Boxes that are not finite leave the build to the median split.
    // Order::Free: for a caller that no order of visits matters to beyond nearer first (one
    // whose visits expand nothing), a hierarchy built for speed alone: nodes of eight (fewer
    // nodes waited for in turn on the way down), their boxes packed into one cache line
    // (PackedBoxes8: a little larger, half the lines), and leaves priced by the lanes of four
    // they fill (fuller lanes, fewer of them). Order::Kept keeps nodes of four and the plain
    // surface-area cost, so items are met in the order earlier builds met them.
    enum class Order { Kept, Free };
    // With a share, threads that call share->help() meanwhile build parts of it (the cuts
    // through the splitter come before, on the calling thread). The boxes are freed as soon
    // as the build has taken them: a caller done with them moves them in.
    void buildSpatial(std::vector<StaticBox> boxes, BoxSplitter& splitter,
                      Order order = Order::Kept, BuildShare* share = nullptr);
    bool empty() const { return rootCount_ < 0; }
    // Item references in the leaves (the item count without spatial splits).
    size_t referenceCount() const { return references_; }
    // The heap bytes the hierarchy holds (allocator rounding and headers included).
    int64_t bytes() const;
    // Levels below the root of the deepest leaf.
    int depth() const;
    // The item of each reference, in the order of the references' slots (see traverseSlots);
    // a leaf's slots fill whole lanes of four, and the slots no reference takes hold -1.
    const std::vector<int>& slotItems() const { return items_; }
    // A pointer the caller keeps with a slot (null until set), stored beside the slot's box:
    // a visit that reads it finds it in the lines the box test has just read, instead of
    // waiting for an array of its own.
    void setSlotPayload(int slot, void* payload) {
        lanes_[static_cast<size_t>(slot / 4)].payload[slot % 4] = payload;
    }
    void* slotPayload(int slot) const {
        return lanes_[static_cast<size_t>(slot / 4)].payload[slot % 4];
    }

    static constexpr int kLeafSize = 4;
    static constexpr int kMaxReferences = 4;
    // Deepest leaf of any build; the traversal's stack holds one entry a level and one more.
    static constexpr int kMaxDepth = 64;

    // Calls visit(item) for every item whose box (the part of it in a leaf, after a spatial
    // split) the ray meets between tMin and far(), nearer nodes first; far() is asked again
    // before each node and each item, so hits found on the way cut the search short. Nodes
    // hold four or eight children, whose boxes are tested at once in single precision,
    // conservatively (a box may be visited that the exact test would have missed by a
    // rounding's width, or by a packed plane's step); a leaf's item boxes are tested four at a
    // time the same way.
    template <class Far, class Visit>
    void traverse(const RaySlab& slab, double tMin, Far far, Visit visit) const {
        traverseSlots(slab, tMin, far, [&](int slot) { visit(items_[static_cast<size_t>(slot)]); });
    }
    // The same, calling visit(slot) with the reference's slot: references of one leaf have
    // consecutive slots, so data a caller keeps in slot order is read in order.
    template <class Far, class Visit>
    void traverseSlots(const RaySlab& slab, double tMin, Far far, Visit visit) const {
        traverseSlots(slab, tMin, far, visit, [](int) {});
    }
    // The same, calling touch(slot) for every reference of a leaf whose box the ray meets
    // before the first of them is visited: a caller whose items lie far apart in memory asks
    // for them all at once, instead of waiting for each in turn.
    template <class Far, class Visit, class Touch>
    void traverseSlots(const RaySlab& slab, double tMin, Far far, Visit visit, Touch touch) const;

private:
    // Build form of a node.
    struct Node {
        StaticBox box;
        int left = -1; // internal node: the two children (see Part)
        int right = -1;
        int first = 0; // leaf: the build's references [first, first + count)
        int count = 0;
    };
    struct Reference {
        StaticBox box;
        int item;
        bool cuttable; // a cut may still pay (spatial build)
    };
    struct SpatialBuild;
    // The build form of a subtree, its root first. A child link of -2 - k leads to the subtree
    // that part k of `parts` holds (built by another thread of a shared build).
    struct Part {
        std::vector<Node> nodes;
        std::vector<std::unique_ptr<Part>> parts;
    };
    int buildRange(const std::vector<StaticBox>& boxes, std::vector<float>& centres,
                   std::vector<int>& order, Part& out, int begin, int end, int depth);
    static int addLeaf(Part& out, const StaticBox& box, int first, int count);
    // From the build form over refs [0, count), each leaf's a range of them, to the form rays
    // walk; the boxes get the test's tolerance. With a share, threads that help lay out parts.
    void pack(const Part& root, const Reference* refs, size_t count, int width = 4,
              BuildShare* share = nullptr);
    struct Packer;
    void clear();

    // A node as rays walk it: up to four children (binary nodes folded two levels at a time),
    // their boxes side by side. In a hierarchy of nodes of eight (wide8_), a node is two of
    // these one after the other, children 0-3 and 4-7 (binary nodes folded three levels).
    struct alignas(64) Wide {
        BoxLanes boxes;
        int index[4]; // a child node, or the first slot of a leaf
        int count[4]; // 0 for a node, else the leaf's reference count; -1: no child
    };
    static_assert(sizeof(Wide) == 128);

    // A node of eight as rays walk it in a hierarchy of nodes of eight whose planes all pack
    // (all but those near the largest floats; else the hierarchy keeps Wide pairs): its boxes
    // in one line, read first, its children in the next.
    struct alignas(64) Packed {
        PackedBoxes8 boxes;
        int index[8];
        int count[8];
    };
    static_assert(sizeof(Packed) == 128);

    std::vector<Wide> wides_;
    std::vector<Packed> packed_; // instead of wides_ where the planes pack
    bool wide8_ = false;
    BoxLanes rootLanes_; // the root's box (with the test's tolerance) in lane 0
    int rootIndex_ = 0;
    int rootCount_ = -1; // -1: empty; 0: the root is wides_[rootIndex_]; else a leaf
    // Four slots of a leaf: their boxes and their payloads, in two cache lines.
    struct alignas(64) SlotLanes {
        BoxLanes boxes;
        void* payload[4] = {};
    };
    static_assert(sizeof(SlotLanes) == 128);
    // The leaves' references: the item of each slot, and the slots' boxes four a lane set
    // (slot s in lanes_[s / 4], lane s % 4).
    std::vector<int> items_;
    std::vector<SlotLanes> lanes_;
    size_t references_ = 0;
};

inline bool RaySlab::hitsWidened(const StaticBox& box, double t0, double t1, double* entry) const {
    if (!prepared_)
        prepare();
    if (!valid_ || !(t0 <= t1))
        return false;
    for (int a = 0; a < 3; ++a) {
        double lo = component(box.pmin, a);
        double hi = component(box.pmax, a);
        if (parallel_[a]) {
            if (!(origin_[a] >= lo && origin_[a] <= hi))
                return false;
            continue;
        }
        double ta = (lo - origin_[a]) * inverse_[a];
        double tb = (hi - origin_[a]) * inverse_[a];
        if (ta > tb)
            std::swap(ta, tb);
        if (ta > t0)
            t0 = ta;
        if (tb < t1)
            t1 = tb;
        if (!(t0 <= t1))
            return false;
    }
    if (entry)
        *entry = t0;
    return true;
}

template <class Far, class Visit, class Touch>
void Bvh::traverseSlots(const RaySlab& slab, double tMin, Far far, Visit visit, Touch touch) const {
    const LaneRay& ray = slab.lanes();
    float entry[8];
    if (rootCount_ < 0 || !(ray.hits(rootLanes_, tMin, far(), entry) & 1u))
        return;
    // A node or leaf waiting on the stack, with the distance at which the ray enters its box:
    // once a hit nearer than that is found, it is dropped without reading it (the box test
    // would refuse it, so the same boxes are visited in the same order).
    // Its index and count travel as one word: an entry is popped right after it was pushed
    // (the nearest child), and a load the width of the store it follows is served from that
    // store at once, where one across two narrower stores waits for them to reach the cache.
    struct Entry {
        uint64_t node; // index in the low half, count in the high half
        float entry;
        int index() const { return static_cast<int>(static_cast<uint32_t>(node)); }
        int count() const { return static_cast<int>(static_cast<uint32_t>(node >> 32)); }
        static uint64_t of(int index, int count) {
            return static_cast<uint64_t>(static_cast<uint32_t>(index)) |
                   static_cast<uint64_t>(static_cast<uint32_t>(count)) << 32;
        }
    };
    // A node pushes at most seven children more than it pops.
    Entry stack[7 * kMaxDepth + 2];
    int depth = 0;
    stack[depth++] = {Entry::of(rootIndex_, rootCount_), -std::numeric_limits<float>::infinity()};
    // The references of a leaf of one lane whose box the ray met are visited a few steps
    // later (kLag: after as many more nodes' or leaves' boxes were tested): the items touched
    // meanwhile arrive while those tests run, where one step is shorter than the wait for an
    // item far away in memory. Visits keep their order, and an item is visited exactly when it
    // would have been at once (the test before each visit against far() gives what a box test
    // against the nearer far() would have given); a hit found later only cuts the walk short
    // a few steps later.
    constexpr int kLag = 3;
    struct Pending {
        int step, first, end;
        unsigned met;
        float entry[4];
    };
    // A step adds one leaf at most, so kLag + 1 places hold every leaf that waits; should they
    // ever fill, the oldest is visited first.
    constexpr int kPendingRoom = kLag + 1;
    Pending pending[kPendingRoom];
    int pendingHead = 0, pendingCount = 0, step = 0;
    auto visitOldest = [&] {
        const Pending& p = pending[pendingHead];
        pendingHead = (pendingHead + 1) % kPendingRoom;
        --pendingCount;
        for (unsigned met = p.met; met; met &= met - 1) {
            const int lane = __builtin_ctz(met);
            if (p.first + lane < p.end && LaneRay::before(p.entry[lane], far()))
                visit(p.first + lane);
        }
    };
    auto visitPending = [&] {
        while (pendingCount > 0)
            visitOldest();
    };
    // The end of a step: the leaves kLag steps old are visited.
    auto age = [&] {
        ++step;
        while (pendingCount > 0 && pending[pendingHead].step + kLag <= step)
            visitOldest();
    };
    while (depth > 0) {
        const Entry top = stack[--depth];
        if (!LaneRay::before(top.entry, far()))
            continue;
        const int index = top.index(), count = top.count();
        if (count > 0) {
            const int end = index + count;
            if (count <= 4) {
                const unsigned met =
                    ray.hits(lanes_[static_cast<size_t>(index / 4)].boxes, tMin, far(), entry);
                for (unsigned m = met; m; m &= m - 1)
                    touch(index + __builtin_ctz(m));
                if (met) {
                    if (pendingCount == kPendingRoom)
                        visitOldest();
                    Pending& p = pending[(pendingHead + pendingCount++) % kPendingRoom];
                    p.step = step;
                    p.first = index;
                    p.end = end;
                    p.met = met;
                    std::copy(entry, entry + 4, p.entry);
                }
                age();
                continue;
            }
            visitPending();
            for (int first = index; first < end; first += 4) {
                unsigned met =
                    ray.hits(lanes_[static_cast<size_t>(first / 4)].boxes, tMin, far(), entry);
                for (unsigned m = met; m; m &= m - 1)
                    touch(first + __builtin_ctz(m));
                for (; met; met &= met - 1) {
                    const int lane = __builtin_ctz(met);
                    if (first + lane < end && LaneRay::before(entry[lane], far()))
                        visit(first + lane);
                }
            }
            continue;
        }
        const double t1 = far();
        const Packed* p = nullptr;
        const Wide* w = nullptr;
        unsigned met;
        if (!packed_.empty()) {
            p = &packed_[static_cast<size_t>(index)];
            met = ray.hits8(p->boxes, tMin, t1, entry);
        } else {
            w = &wides_[static_cast<size_t>(index)];
            met = ray.hits(w[0].boxes, tMin, t1, entry);
            if (wide8_)
                met |= ray.hits(w[1].boxes, tMin, t1, entry + 4) << 4;
        }
        // The children met, farthest first onto the stack, so the nearest is taken first (ties
        // in lane order). Those taken later are asked for now, so that their boxes are there
        // by the time the walk comes back to them. (A lane without a child is never met: it
        // holds an inverted box, or, packed, it is not among the valid lanes.)
        int order[8], n = 0;
        for (; met; met &= met - 1) {
            const int lane = __builtin_ctz(met);
            int at = n++;
            while (at > 0 && entry[order[at - 1]] < entry[lane]) {
                order[at] = order[at - 1];
                --at;
            }
            order[at] = lane;
        }
        for (int k = 0; k < n; ++k) {
            const int lane = order[k];
            const int child = p ? p->index[lane] : w[lane >> 2].index[lane & 3];
            const int refs = p ? p->count[lane] : w[lane >> 2].count[lane & 3];
            const char* block =
                refs > 0 ? reinterpret_cast<const char*>(&lanes_[static_cast<size_t>(child / 4)])
                : p      ? reinterpret_cast<const char*>(&packed_[static_cast<size_t>(child)])
                         : reinterpret_cast<const char*>(&wides_[static_cast<size_t>(child)]);
            __builtin_prefetch(block);
            __builtin_prefetch(block + 64);
            if (refs == 0 && wide8_ && !p) {
                __builtin_prefetch(block + 128);
                __builtin_prefetch(block + 192);
            }
            stack[depth++] = {Entry::of(child, refs), entry[lane]};
        }
        age();
    }
    visitPending();
}

} // namespace QUtils
