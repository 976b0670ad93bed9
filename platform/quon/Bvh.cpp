/*
 * Builds a bounding-volume hierarchy over boxes by halving item lists at the median centre, first
 * into a temporary Node tree, which pack turns into Pair records for traversal. clusterBoxes
 * reuses the same centre and split helpers to cut items into clusters without building a tree.
 * RaySlab tests a ray against boxes with a tolerance that grows with the bounds' magnitude.
 * widened applies that tolerance ahead of time and rounds it outwards, so traversal can test the
 * packed boxes without padding again.
 */
#include "platform/quon/Bvh.h"

#include <algorithm>
#include <cmath>

namespace QUtils {

namespace {

// Tolerance of a box bound: relative to its magnitude.
double pad(double lo, double hi) {
    // For lo -2 and hi 3 the pad is 5e-6. The 1e-30 keeps it above zero for a box at the origin.
    return 1e-6 * (std::fabs(lo) + std::fabs(hi)) + 1e-30;
}

// The box's centre on every axis; unbounded boxes have none, and any value keeps the split
// order well defined.
void addCentre(const StaticBox& b, std::vector<float>& centres, size_t item) {
    for (int a = 0; a < 3; ++a) {
        float c = 0.5f * (component(b.pmin, a) + component(b.pmax, a));
        // A bound that is not finite gives an infinite or NaN centre, which is stored as 0.
        centres[item * 3 + static_cast<size_t>(a)] = std::isfinite(c) ? c : 0.0f;
    }
}

// The axis where the centres of items [first, last) spread most.
int widestAxis(const std::vector<float>& centres, const int* first, const int* last) {
    StaticBox bound;
    for (const int* i = first; i != last; ++i) {
        size_t item = static_cast<size_t>(*i);
        bound.add(Vector(centres[item * 3], centres[item * 3 + 1], centres[item * 3 + 2]));
    }
    // Starting at -1 with a strict > means ties go to the lower axis, and axis 0 is chosen when
    // every spread is zero.
    int axis = 0;
    float spread = -1.0f;
    for (int a = 0; a < 3; ++a) {
        float s = component(bound.pmax, a) - component(bound.pmin, a);
        if (s > spread) {
            spread = s;
            axis = a;
        }
    }
    return axis;
}

// Puts the median item by centre on the axis at mid, smaller ones before it (ties by index).
void medianSplit(const std::vector<float>& centres, int axis, int* first, int* mid, int* last) {
    std::nth_element(first, mid, last, [&](int x, int y) {
        float cx = centres[static_cast<size_t>(x) * 3 + static_cast<size_t>(axis)];
        float cy = centres[static_cast<size_t>(y) * 3 + static_cast<size_t>(axis)];
        // Breaking ties by index gives a strict total order, so the items that land on each side
        // of mid are fixed even with equal centres. Each side is left unsorted.
        return cx < cy || (cx == cy && x < y);
    });
}

void clusterRange(const std::vector<float>& centres, int maxSize, int* base, int begin, int end,
                  std::vector<int>& starts) {
    if (end - begin <= maxSize) {
        starts.push_back(begin);
        return;
    }
    // Halving by count: 10 items with maxSize 4 split into 5 and 5, then 2 and 3 each, giving
    // clusters of 2, 3, 2 and 3.
    int mid = begin + (end - begin) / 2;
    medianSplit(centres, widestAxis(centres, base + begin, base + end), base + begin, base + mid,
                base + end);
    clusterRange(centres, maxSize, base, begin, mid, starts);
    clusterRange(centres, maxSize, base, mid, end, starts);
}

} // namespace

void clusterBoxes(const std::vector<StaticBox>& boxes, int maxSize, std::vector<int>& order,
                  std::vector<int>& starts) {
    order.clear();
    starts.clear();
    // Centres are indexed by the original item, so the array is sized for every box, empty ones
    // included.
    std::vector<float> centres(boxes.size() * 3);
    for (size_t i = 0; i < boxes.size(); ++i)
        if (!boxes[i].isEmpty()) {
            order.push_back(static_cast<int>(i));
            addCentre(boxes[i], centres, i);
        }
    // A maxSize of zero or less counts as 1. With no non-empty box, starts ends up holding only 0.
    if (!order.empty())
        clusterRange(centres, maxSize > 0 ? maxSize : 1, order.data(), 0,
                     static_cast<int>(order.size()), starts);
    starts.push_back(static_cast<int>(order.size()));
}

RaySlab::RaySlab(const Vector& origin, const Vector& direction) : valid_(true) {
    for (int a = 0; a < 3; ++a) {
        double o = component(origin, a);
        double d = component(direction, a);
        // A non-finite origin or direction makes every test answer false.
        if (!std::isfinite(o) || !std::isfinite(d))
            valid_ = false;
        origin_[a] = o;
        // -0.0 == 0.0, so a negative zero component also counts as parallel.
        parallel_[a] = d == 0.0;
        inverse_[a] = d == 0.0 ? 0.0 : 1.0 / d;
    }
}

bool RaySlab::hits(const StaticBox& box, double t0, double t1, double* entry) const {
    // !(t0 <= t1) also rejects a NaN limit.
    if (!valid_ || !(t0 <= t1))
        return false;
    for (int a = 0; a < 3; ++a) {
        double lo = component(box.pmin, a);
        double hi = component(box.pmax, a);
        // A reversed or NaN bound on any axis is a miss.
        if (!(lo <= hi))
            return false;
        double p = pad(lo, hi);
        lo -= p;
        hi += p;
        if (parallel_[a]) {
            if (origin_[a] < lo || origin_[a] > hi)
                return false;
            continue;
        }
        // With origin 0, direction 2 and bounds [1, 3], the distances are about 0.5 and 1.5. A
        // negative direction gives them reversed, hence the swap.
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
    // Gives the clamped entry, which is t0 itself when the ray starts inside the box.
    if (entry)
        *entry = t0;
    return true;
}

StaticBox RaySlab::widened(const StaticBox& box) {
    if (box.isEmpty())
        return box;
    StaticBox r;
    for (int a = 0; a < 3; ++a) {
        double lo = component(box.pmin, a);
        double hi = component(box.pmax, a);
        double p = pad(lo, hi);
        float wlo = static_cast<float>(lo - p);
        float whi = static_cast<float>(hi + p);
        // Converting to float may round towards the box's inside. One step outwards with nextafter
        // keeps the float box around the padded double box.
        if (static_cast<double>(wlo) > lo - p)
            wlo = std::nextafter(wlo, -INFINITY);
        if (static_cast<double>(whi) < hi + p)
            whi = std::nextafter(whi, INFINITY);
        component(r.pmin, a) = wlo;
        component(r.pmax, a) = whi;
    }
    return r;
}

void Bvh::clear() {
    nodes_.clear();
    pairs_.clear();
    items_.clear();
    itemBoxes_.clear();
    rootBox_ = StaticBox();
    rootIndex_ = 0;
    // rootCount_ -1 is what empty() reports.
    rootCount_ = -1;
}

void Bvh::pack() {
    if (nodes_.empty()) {
        clear();
        return;
    }
    // Internal nodes keep their order; leaves become references in their parents.
    std::vector<int> pairOf(nodes_.size(), -1);
    // A node is internal when it has no items and has children. Pair indexes follow node order, so
    // an internal root, which is node 0, gets pair 0.
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].count == 0 && nodes_[i].left >= 0)
            pairOf[i] = static_cast<int>(pairs_.size()), pairs_.emplace_back();
    // A child that is internal is referred to by its pair with count 0. A leaf is referred to by
    // its first reference and its count.
    auto link = [&](int node, StaticBox& box, int& index, int& count) {
        const Node& n = nodes_[static_cast<size_t>(node)];
        box = RaySlab::widened(n.box);
        if (pairOf[static_cast<size_t>(node)] >= 0) {
            index = pairOf[static_cast<size_t>(node)];
            count = 0;
        } else {
            index = n.first;
            count = n.count;
        }
    };
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (pairOf[i] < 0)
            continue;
        Pair& p = pairs_[static_cast<size_t>(pairOf[i])];
        link(nodes_[i].left, p.box[0], p.index[0], p.count[0]);
        link(nodes_[i].right, p.box[1], p.index[1], p.count[1]);
    }
    // A root that is a single leaf gives rootCount_ above 0 and no pairs.
    link(0, rootBox_, rootIndex_, rootCount_);
    // The reference boxes are widened as well, so the whole traversal uses hitsWidened.
    for (StaticBox& b : itemBoxes_)
        b = RaySlab::widened(b);
    nodes_.clear();
    nodes_.shrink_to_fit();
}

void Bvh::build(const std::vector<StaticBox>& boxes) {
    clear();
    for (size_t i = 0; i < boxes.size(); ++i)
        if (!boxes[i].isEmpty())
            items_.push_back(static_cast<int>(i));
    if (items_.empty())
        return;
    std::vector<float> centres(boxes.size() * 3);
    for (int item : items_)
        addCentre(boxes[static_cast<size_t>(item)], centres, static_cast<size_t>(item));
    nodes_.reserve(2 * items_.size() / kLeafSize + 2);
    // buildRange reorders items_ in place. itemBoxes_ is filled afterwards, so slot i holds the
    // box of items_[i].
    buildRange(boxes, centres, 0, static_cast<int>(items_.size()), 0);
    itemBoxes_.reserve(items_.size());
    for (int item : items_)
        itemBoxes_.push_back(boxes[static_cast<size_t>(item)]);
    pack();
}

int Bvh::depth() const {
    // An empty tree or a single-leaf root has depth 0. A root pair with two leaf children has
    // depth 1.
    if (rootCount_ != 0)
        return 0;
    int deepest = 0;
    std::vector<std::pair<int, int>> open{{rootIndex_, 0}};
    while (!open.empty()) {
        auto [index, level] = open.back();
        open.pop_back();
        const Pair& p = pairs_[static_cast<size_t>(index)];
        for (int k = 0; k < 2; ++k) {
            if (p.count[k] > 0)
                deepest = std::max(deepest, level + 1);
            else
                open.push_back({p.index[k], level + 1});
        }
    }
    return deepest;
}

int Bvh::buildRange(const std::vector<StaticBox>& boxes, std::vector<float>& centres, int begin,
                    int end, int depth) {
    // The index is taken before recursing, so parents come before their children and the root is
    // node 0.
    int index = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
    StaticBox bound;
    for (int i = begin; i < end; ++i)
        bound.add(boxes[static_cast<size_t>(items_[static_cast<size_t>(i)])]);
    nodes_[static_cast<size_t>(index)].box = bound;
    int count = end - begin;
    // A leaf at kLeafSize items or fewer, or at kMaxDepth, whatever its size. For example, 9 items
    // split into 4 and 5, and the 5 split into 2 and 3.
    if (count <= kLeafSize || depth >= kMaxDepth) {
        nodes_[static_cast<size_t>(index)].first = begin;
        nodes_[static_cast<size_t>(index)].count = count;
        return index;
    }
    int mid = begin + count / 2;
    int* items = items_.data();
    medianSplit(centres, widestAxis(centres, items + begin, items + end), items + begin,
                items + mid, items + end);
    int left = buildRange(boxes, centres, begin, mid, depth + 1);
    int right = buildRange(boxes, centres, mid, end, depth + 1);
    // Written through the index after recursing, because emplace_back in the recursion may move
    // nodes_ and would leave a held reference dangling.
    nodes_[static_cast<size_t>(index)].left = left;
    nodes_[static_cast<size_t>(index)].right = right;
    return index;
}

} // namespace QUtils
