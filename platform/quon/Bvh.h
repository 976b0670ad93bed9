#pragma once
// A bounding-volume hierarchy over a list of static boxes, and the ray slab test the ray server
// uses for boxes. Internal to the ray server.
#include "platform/quon/Boxes.h"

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

private:
    double origin_[3];
    double inverse_[3];
    bool parallel_[3];
    bool valid_;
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
    void buildSpatial(const std::vector<StaticBox>& boxes, BoxSplitter& splitter);
    bool empty() const { return rootCount_ < 0; }
    // Item references in the leaves (the item count without spatial splits).
    size_t referenceCount() const { return items_.size(); }
    // Levels below the root of the deepest leaf.
    int depth() const;
    // The item of each reference, in the order of the references' slots (see traverseSlots).
    const std::vector<int>& slotItems() const { return items_; }

    static constexpr int kLeafSize = 4;
    static constexpr int kMaxReferences = 4;
    // Deepest leaf of any build; the traversal's stack holds one entry a level and one more.
    static constexpr int kMaxDepth = 64;

    // Calls visit(item) for every item whose box (the part of it in a leaf, after a spatial
    // split) the ray meets between tMin and far(), nearer nodes first; far() is asked again
    // before each box, so hits found on the way cut the search short.
    template <class Far, class Visit>
    void traverse(const RaySlab& slab, double tMin, Far far, Visit visit) const {
        traverseSlots(slab, tMin, far, [&](int slot) { visit(items_[static_cast<size_t>(slot)]); });
    }
    // The same, calling visit(slot) with the reference's slot: references of one leaf have
    // consecutive slots, so data a caller keeps in slot order is read in order.
    template <class Far, class Visit>
    void traverseSlots(const RaySlab& slab, double tMin, Far far, Visit visit) const;

private:
    // Build form of a node.
    struct Node {
        StaticBox box;
        int left = -1; // internal node: the two children
        int right = -1;
        int first = 0; // leaf: items [first, first + count)
        int count = 0;
    };
    struct Reference {
        StaticBox box;
        int item;
        bool cuttable; // a cut may still pay (spatial build)
    };
    struct SpatialBuild;
    int buildRange(const std::vector<StaticBox>& boxes, std::vector<float>& centres, int begin,
                   int end, int depth);
    int addLeaf(const StaticBox& box, const Reference* first, const Reference* last);
    // From the build form to the form rays walk; the boxes get the test's tolerance.
    void pack();
    void clear();

    // An internal node as rays walk it: both children's boxes in one cache line.
    struct alignas(64) Pair {
        StaticBox box[2];
        int index[2]; // a child node, or the first reference of a leaf
        int count[2]; // 0 for a node, else the leaf's reference count
    };

    std::vector<Node> nodes_; // during a build only
    std::vector<Pair> pairs_;
    StaticBox rootBox_;
    int rootIndex_ = 0;
    int rootCount_ = -1; // -1: empty; 0: the root is pairs_[rootIndex_]; else a leaf
    // The leaves' references: the item and its box in that leaf.
    std::vector<int> items_;
    std::vector<StaticBox> itemBoxes_;
};

inline bool RaySlab::hitsWidened(const StaticBox& box, double t0, double t1, double* entry) const {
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

template <class Far, class Visit>
void Bvh::traverseSlots(const RaySlab& slab, double tMin, Far far, Visit visit) const {
    if (rootCount_ < 0 || !slab.hitsWidened(rootBox_, tMin, far(), nullptr))
        return;
    struct Entry {
        int index, count;
    };
    Entry stack[kMaxDepth + 2];
    int depth = 0;
    stack[depth++] = {rootIndex_, rootCount_};
    while (depth > 0) {
        const Entry e = stack[--depth];
        if (e.count > 0) {
            for (int i = e.index; i < e.index + e.count; ++i)
                if (slab.hitsWidened(itemBoxes_[static_cast<size_t>(i)], tMin, far(), nullptr))
                    visit(i);
            continue;
        }
        const Pair& p = pairs_[static_cast<size_t>(e.index)];
        double limit = far();
        double entry0 = 0.0, entry1 = 0.0;
        bool hit0 = slab.hitsWidened(p.box[0], tMin, limit, &entry0);
        bool hit1 = slab.hitsWidened(p.box[1], tMin, limit, &entry1);
        if (hit0 && hit1) {
            // The nearer child is taken first, so it goes on the stack last.
            if (entry0 <= entry1) {
                stack[depth++] = {p.index[1], p.count[1]};
                stack[depth++] = {p.index[0], p.count[0]};
            } else {
                stack[depth++] = {p.index[0], p.count[0]};
                stack[depth++] = {p.index[1], p.count[1]};
            }
        } else if (hit0) {
            stack[depth++] = {p.index[0], p.count[0]};
        } else if (hit1) {
            stack[depth++] = {p.index[1], p.count[1]};
        }
    }
}

} // namespace QUtils
