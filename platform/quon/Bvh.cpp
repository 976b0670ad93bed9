#include "platform/quon/Bvh.h"

#include <algorithm>
#include <cmath>

namespace QUtils {

namespace {

constexpr int kLeafSize = Bvh::kLeafSize;

// Tolerance of a box bound: relative to its magnitude.
double pad(double lo, double hi) {
    return 1e-6 * (std::fabs(lo) + std::fabs(hi)) + 1e-30;
}

} // namespace

RaySlab::RaySlab(const Vector& origin, const Vector& direction) : valid_(true) {
    for (int a = 0; a < 3; ++a) {
        double o = component(origin, a);
        double d = component(direction, a);
        if (!std::isfinite(o) || !std::isfinite(d))
            valid_ = false;
        origin_[a] = o;
        parallel_[a] = d == 0.0;
        inverse_[a] = d == 0.0 ? 0.0 : 1.0 / d;
    }
}

bool RaySlab::hits(const StaticBox& box, double t0, double t1, double* entry) const {
    if (!valid_ || !(t0 <= t1))
        return false;
    for (int a = 0; a < 3; ++a) {
        double lo = component(box.pmin, a);
        double hi = component(box.pmax, a);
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

void Bvh::build(const std::vector<StaticBox>& boxes) {
    nodes_.clear();
    items_.clear();
    itemBoxes_.clear();
    for (size_t i = 0; i < boxes.size(); ++i)
        if (!boxes[i].isEmpty())
            items_.push_back(static_cast<int>(i));
    if (items_.empty())
        return;
    std::vector<float> centres(boxes.size() * 3);
    for (int item : items_) {
        for (int a = 0; a < 3; ++a) {
            const StaticBox& b = boxes[static_cast<size_t>(item)];
            float c = 0.5f * (component(b.pmin, a) + component(b.pmax, a));
            // Unbounded boxes have no centre; any value keeps the split order well defined.
            centres[static_cast<size_t>(item) * 3 + static_cast<size_t>(a)] =
                std::isfinite(c) ? c : 0.0f;
        }
    }
    nodes_.reserve(2 * items_.size() / kLeafSize + 2);
    buildRange(boxes, centres, 0, static_cast<int>(items_.size()), 0);
    itemBoxes_.reserve(items_.size());
    for (int item : items_)
        itemBoxes_.push_back(boxes[static_cast<size_t>(item)]);
}

int Bvh::depth() const {
    if (nodes_.empty())
        return 0;
    int deepest = 0;
    std::vector<std::pair<int, int>> open{{0, 0}};
    while (!open.empty()) {
        auto [index, level] = open.back();
        open.pop_back();
        const Node& node = nodes_[static_cast<size_t>(index)];
        if (node.count > 0 || node.left < 0) {
            deepest = std::max(deepest, level);
            continue;
        }
        open.push_back({node.left, level + 1});
        open.push_back({node.right, level + 1});
    }
    return deepest;
}

int Bvh::buildRange(const std::vector<StaticBox>& boxes, std::vector<float>& centres, int begin,
                    int end, int depth) {
    int index = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
    StaticBox bound;
    StaticBox centreBound;
    for (int i = begin; i < end; ++i) {
        size_t item = static_cast<size_t>(items_[static_cast<size_t>(i)]);
        bound.add(boxes[item]);
        centreBound.add(Vector(centres[item * 3], centres[item * 3 + 1], centres[item * 3 + 2]));
    }
    nodes_[static_cast<size_t>(index)].box = bound;
    int count = end - begin;
    if (count <= kLeafSize || depth >= kMaxDepth) {
        nodes_[static_cast<size_t>(index)].first = begin;
        nodes_[static_cast<size_t>(index)].count = count;
        return index;
    }
    // Split at the median centre along the axis where the centres spread most.
    int axis = 0;
    float spread = -1.0f;
    for (int a = 0; a < 3; ++a) {
        float s = component(centreBound.pmax, a) - component(centreBound.pmin, a);
        if (s > spread) {
            spread = s;
            axis = a;
        }
    }
    int mid = begin + count / 2;
    auto first = items_.begin() + begin;
    std::nth_element(first, items_.begin() + mid, items_.begin() + end, [&](int x, int y) {
        float cx = centres[static_cast<size_t>(x) * 3 + static_cast<size_t>(axis)];
        float cy = centres[static_cast<size_t>(y) * 3 + static_cast<size_t>(axis)];
        return cx < cy || (cx == cy && x < y);
    });
    int left = buildRange(boxes, centres, begin, mid, depth + 1);
    int right = buildRange(boxes, centres, mid, end, depth + 1);
    nodes_[static_cast<size_t>(index)].left = left;
    nodes_[static_cast<size_t>(index)].right = right;
    return index;
}

} // namespace QUtils
