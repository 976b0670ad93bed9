#pragma once
// A bounding-volume hierarchy over a list of static boxes, and the ray slab test the ray server
// uses for boxes. Internal to the ray server.
#include "platform/quon/Boxes.h"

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
    bool empty() const { return nodes_.empty(); }
    // Item references in the leaves (the item count without spatial splits).
    size_t referenceCount() const { return items_.size(); }
    // Levels below the root of the deepest leaf.
    int depth() const;

    static constexpr int kLeafSize = 4;
    static constexpr int kMaxReferences = 4;
    // Deepest leaf of any build; the traversal's stack holds one entry a level and one more.
    static constexpr int kMaxDepth = 64;

    // Calls visit(item) for every item whose box (the part of it in a leaf, after a spatial
    // split) the ray meets between tMin and far(), nearer nodes first; far() is asked again
    // before each box, so hits found on the way cut the search short.
    template <class Far, class Visit>
    void traverse(const RaySlab& slab, double tMin, Far far, Visit visit) const;

private:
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
    int addLeaf(const StaticBox& box, const std::vector<Reference>& refs);

    std::vector<Node> nodes_;
    // The leaves' references: the item and its box in that leaf.
    std::vector<int> items_;
    std::vector<StaticBox> itemBoxes_;
};

template <class Far, class Visit>
void Bvh::traverse(const RaySlab& slab, double tMin, Far far, Visit visit) const {
    if (nodes_.empty())
        return;
    int stack[kMaxDepth + 2];
    int depth = 0;
    if (!slab.hits(nodes_[0].box, tMin, far(), nullptr))
        return;
    stack[depth++] = 0;
    while (depth > 0) {
        const Node& node = nodes_[static_cast<size_t>(stack[--depth])];
        if (node.count > 0) {
            for (int i = node.first; i < node.first + node.count; ++i)
                if (slab.hits(itemBoxes_[static_cast<size_t>(i)], tMin, far(), nullptr))
                    visit(items_[static_cast<size_t>(i)]);
            continue;
        }
        double limit = far();
        double entryLeft = 0.0, entryRight = 0.0;
        bool hitLeft =
            slab.hits(nodes_[static_cast<size_t>(node.left)].box, tMin, limit, &entryLeft);
        bool hitRight =
            slab.hits(nodes_[static_cast<size_t>(node.right)].box, tMin, limit, &entryRight);
        if (hitLeft && hitRight) {
            // The nearer child is taken first, so it goes on the stack last.
            if (entryLeft <= entryRight) {
                stack[depth++] = node.right;
                stack[depth++] = node.left;
            } else {
                stack[depth++] = node.left;
                stack[depth++] = node.right;
            }
        } else if (hitLeft) {
            stack[depth++] = node.left;
        } else if (hitRight) {
            stack[depth++] = node.right;
        }
    }
}

} // namespace QUtils
