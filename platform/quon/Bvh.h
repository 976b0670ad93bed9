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

class Bvh {
public:
    // Items are the indexes into boxes; empty boxes are left out (no ray reaches them).
    void build(const std::vector<StaticBox>& boxes);
    bool empty() const { return nodes_.empty(); }

    // Calls visit(item) for every item whose box the ray meets between tMin and far(), nearer
    // nodes first; far() is asked again before each node, so hits found on the way cut the
    // search short.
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
    int buildRange(const std::vector<StaticBox>& boxes, std::vector<float>& centres, int begin,
                   int end);

    std::vector<Node> nodes_;
    std::vector<int> items_;
};

template <class Far, class Visit>
void Bvh::traverse(const RaySlab& slab, double tMin, Far far, Visit visit) const {
    if (nodes_.empty())
        return;
    int stack[128];
    int depth = 0;
    if (!slab.hits(nodes_[0].box, tMin, far(), nullptr))
        return;
    stack[depth++] = 0;
    while (depth > 0) {
        const Node& node = nodes_[static_cast<size_t>(stack[--depth])];
        if (node.count > 0) {
            for (int i = 0; i < node.count; ++i)
                visit(items_[static_cast<size_t>(node.first + i)]);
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
