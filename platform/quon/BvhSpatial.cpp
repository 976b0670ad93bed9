// The spatial build of the hierarchy: long items cut into parts through their own splits, then
// binned surface-area splits of the parts.
#include "platform/quon/Bvh.h"

#include <algorithm>
#include <cmath>

namespace QUtils {

namespace {

constexpr int kBins = 16;
// A long item is halved at most this many times (into up to 2^kRounds parts).
constexpr int kRounds = 3;
// A half is kept when the halves' surfaces add up to less than this share of the item's.
constexpr float kSplitGain = 0.75f;

float area(const StaticBox& b) {
    if (b.isEmpty())
        return 0.0f;
    float dx = b.pmax.x - b.pmin.x, dy = b.pmax.y - b.pmin.y, dz = b.pmax.z - b.pmin.z;
    return dx * dy + dy * dz + dz * dx;
}

StaticBox intersection(const StaticBox& a, const StaticBox& b) {
    StaticBox r;
    for (int k = 0; k < 3; ++k) {
        component(r.pmin, k) = std::max(component(a.pmin, k), component(b.pmin, k));
        component(r.pmax, k) = std::min(component(a.pmax, k), component(b.pmax, k));
    }
    return r.isEmpty() ? StaticBox() : r;
}

bool finite(const StaticBox& b) {
    return std::isfinite(b.pmin.x) && std::isfinite(b.pmin.y) && std::isfinite(b.pmin.z) &&
           std::isfinite(b.pmax.x) && std::isfinite(b.pmax.y) && std::isfinite(b.pmax.z);
}

float centre(const StaticBox& b, int axis) {
    return 0.5f * (component(b.pmin, axis) + component(b.pmax, axis));
}

struct Split {
    float cost = INFINITY;
    int axis = -1;
    float position = 0.0f;
};

} // namespace

struct Bvh::SpatialBuild {
    Bvh& bvh;
    BoxSplitter& splitter;
    size_t referenceLimit;
    size_t references;
    bool laneCosts; // a side's cost counts the lanes of four its references fill

    int node(Reference* first, Reference* last, int depth);
    void presplit(std::vector<Reference>& refs);
    Split objectSplit(const Reference* first, const Reference* last,
                      const StaticBox& centres) const;
};

void Bvh::buildSpatial(const std::vector<StaticBox>& boxes, BoxSplitter& splitter, Order order) {
    clear();
    std::vector<Reference> refs;
    StaticBox bound;
    bool bounded = true;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].isEmpty())
            continue;
        refs.push_back({boxes[i], static_cast<int>(i), true});
        bound.add(boxes[i]);
        bounded = bounded && finite(boxes[i]);
    }
    if (refs.empty())
        return;
    if (!bounded) {
        build(boxes);
        return;
    }
    SpatialBuild b{*this, splitter, refs.size() * kMaxReferences, refs.size(),
                   order == Order::Free};
    b.presplit(refs);
    nodes_.reserve(2 * refs.size() / kLeafSize + 2);
    items_.reserve(refs.size());
    itemBoxes_.reserve(refs.size());
    b.node(refs.data(), refs.data() + refs.size(), 0);
    pack(order == Order::Free ? 8 : 4);
}

// Cuts long items into parts before the build: a reference is halved across its longest
// axis, through the item's own split, while the halves' surfaces add up to clearly less than
// its own (a hair that leans or bends, not one that stands straight), in rounds over all
// references until the budget is spent.
void Bvh::SpatialBuild::presplit(std::vector<Reference>& refs) {
    std::vector<Reference> next;
    for (int round = 0; round < kRounds && references < referenceLimit; ++round) {
        next.clear();
        bool cut = false;
        for (const Reference& ref : refs) {
            if (!ref.cuttable || references >= referenceLimit || !splitter.splits(ref.item)) {
                next.push_back(ref);
                continue;
            }
            int axis = 0;
            for (int a = 1; a < 3; ++a)
                if (component(ref.box.pmax, a) - component(ref.box.pmin, a) >
                    component(ref.box.pmax, axis) - component(ref.box.pmin, axis))
                    axis = a;
            float position = centre(ref.box, axis);
            StaticBox left, right;
            splitter.split(ref.item, axis, position, left, right);
            left = intersection(left, ref.box);
            right = intersection(right, ref.box);
            if (left.isEmpty() || right.isEmpty() ||
                !(area(left) + area(right) < kSplitGain * area(ref.box))) {
                next.push_back({ref.box, ref.item, false});
                continue;
            }
            next.push_back({left, ref.item, true});
            next.push_back({right, ref.item, true});
            ++references;
            cut = true;
        }
        refs.swap(next);
        if (!cut)
            break;
    }
}

int Bvh::addLeaf(const StaticBox& box, const Reference* first, const Reference* last) {
    int index = static_cast<int>(nodes_.size());
    Node leaf;
    leaf.box = box;
    leaf.first = static_cast<int>(items_.size());
    leaf.count = static_cast<int>(last - first);
    for (const Reference* r = first; r != last; ++r) {
        items_.push_back(r->item);
        itemBoxes_.push_back(r->box);
    }
    nodes_.push_back(leaf);
    return index;
}

// The node over refs [first, last), split in place.
int Bvh::SpatialBuild::node(Reference* first, Reference* last, int depth) {
    StaticBox bound, centres;
    for (const Reference* r = first; r != last; ++r) {
        bound.add(r->box);
        centres.add(Vector(centre(r->box, 0), centre(r->box, 1), centre(r->box, 2)));
    }
    if (last - first <= kLeafSize || depth >= kMaxDepth)
        return bvh.addLeaf(bound, first, last);

    Split best = objectSplit(first, last, centres);
    Reference* mid = first;
    if (best.axis >= 0)
        mid = std::partition(first, last, [&](const Reference& r) {
            return centre(r.box, best.axis) < best.position;
        });
    if (mid == first || mid == last) {
        // No plane separates them (all centres alike): halves in their order.
        mid = first + (last - first) / 2;
    }

    int index = static_cast<int>(bvh.nodes_.size());
    bvh.nodes_.emplace_back();
    bvh.nodes_[static_cast<size_t>(index)].box = bound;
    int l = node(first, mid, depth + 1);
    int r = node(mid, last, depth + 1);
    bvh.nodes_[static_cast<size_t>(index)].left = l;
    bvh.nodes_[static_cast<size_t>(index)].right = r;
    return index;
}

// The cheapest plane between bins of the references' centres.
Split Bvh::SpatialBuild::objectSplit(const Reference* first, const Reference* last,
                                     const StaticBox& centres) const {
    Split best;
    auto sideCost = [this](int n) { return float(laneCosts ? (n + 3) / 4 : n); };
    for (int axis = 0; axis < 3; ++axis) {
        float lo = component(centres.pmin, axis), hi = component(centres.pmax, axis);
        if (!(hi > lo))
            continue;
        const float scale = kBins / (hi - lo);
        StaticBox boxes[kBins];
        int counts[kBins] = {};
        for (const Reference* r = first; r != last; ++r) {
            int b = std::min(kBins - 1, static_cast<int>((centre(r->box, axis) - lo) * scale));
            boxes[b].add(r->box);
            ++counts[b];
        }
        StaticBox rightBoxes[kBins];
        int rightCounts[kBins] = {};
        StaticBox acc;
        int n = 0;
        for (int b = kBins - 1; b > 0; --b) {
            acc.add(boxes[b]);
            n += counts[b];
            rightBoxes[b] = acc;
            rightCounts[b] = n;
        }
        acc.init();
        n = 0;
        for (int b = 1; b < kBins; ++b) {
            acc.add(boxes[b - 1]);
            n += counts[b - 1];
            if (n == 0 || rightCounts[b] == 0)
                continue;
            const float cost =
                area(acc) * sideCost(n) + area(rightBoxes[b]) * sideCost(rightCounts[b]);
            if (cost < best.cost) {
                best.cost = cost;
                best.axis = axis;
                best.position = lo + float(b) / scale;
            }
        }
    }
    return best;
}

} // namespace QUtils
