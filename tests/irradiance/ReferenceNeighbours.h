/*
 * Builds a k-d tree over sample positions with refBuild, then queries it once per sample, in store
 * order, with one of two bounded searches and turns what was kept into a radius. Mode 3
 * (RefNearest) keeps the k smallest squared distances in one max-heap. The other mode
 * (RefQuadrants) sorts candidates into four quadrants around the query's normal, each with its own
 * heap and bound, and a full quadrant tightens the others' bounds. Both searches share RefFilter,
 * refBoxDistance and the same nearer-side-first descent. The samples are copied, so the caller's
 * radius fields are never written.
 */
#pragma once
// A plain recursive rendering of the build's tree and neighbour passes, written straight from
// the rules (midpoint split, peel-one rule for degenerate parts, nearer child first, skips only
// when the box distance exceeds the bound). The map's iterative, mended version must give the
// same radii, bit for bit.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "irradiance/DirectionCode.h"
#include "irradiance/IrradianceSample.h"

namespace irrtest {

// An inner node, whose box is the tight bounds of every position below it. Each side holds either
// one sample pointer or a subtree, never both, because refBuild makes a node only for two or more
// samples and gives each side at least one.
struct RefNode {
    float lo[3], hi[3];
    int axis = 0;
    float split = 0;
    std::unique_ptr<RefNode> left, right;
    IrradianceSample* leftSample = nullptr;
    IrradianceSample* rightSample = nullptr;
};

// What refBuild returns: nothing for an empty list, only sample for one entry, only node for two
// or more.
struct RefChild {
    std::unique_ptr<RefNode> node;
    IrradianceSample* sample = nullptr;
};

inline RefChild refBuild(std::vector<IrradianceSample*> list) {
    RefChild out;
    if (list.empty())
        return out;
    // A single sample is never wrapped in a node. It becomes its parent's side sample, or, at the
    // root, leaves root.node null so that no search runs at all.
    if (list.size() == 1) {
        out.sample = list[0];
        return out;
    }
    auto node = std::make_unique<RefNode>();
    for (int a = 0; a < 3; ++a) {
        node->lo[a] = list[0]->position[a];
        node->hi[a] = list[0]->position[a];
    }
    for (auto* s : list) {
        for (int a = 0; a < 3; ++a) {
            node->lo[a] = std::min(node->lo[a], s->position[a]);
            node->hi[a] = std::max(node->hi[a], s->position[a]);
        }
    }
    // The longest extent wins. The strict > keeps the lower axis on a tie, so an all-equal box
    // splits on axis 0.
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
        if (node->hi[a] - node->lo[a] > node->hi[axis] - node->lo[axis])
            axis = a;
    }
    const float split = (node->lo[axis] + node->hi[axis]) / 2.0f;
    node->axis = axis;
    node->split = split;
    // Two-pointer partition: samples above split are swapped to the back, so afterwards [0, i)
    // holds positions <= split and [i, n) those above it.
    int i = 0;
    int j = static_cast<int>(list.size()) - 1;
    while (i <= j) {
        if (list[static_cast<size_t>(i)]->position[axis] > split) {
            std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
            --j;
        } else {
            ++i;
        }
    }
    int n = static_cast<int>(list.size());
    // Peel-one rule: if a side came out empty, one sample is moved across so both sides are
    // non-empty and the recursion ends. Example: three samples at one point give split equal to
    // that coordinate, so i = 3 = n, leftCount is 2 and the right side gets one.
    int leftCount = i == 0 ? 1 : (i == n ? n - 1 : i);
    RefChild l = refBuild(std::vector<IrradianceSample*>(list.begin(), list.begin() + leftCount));
    RefChild r = refBuild(std::vector<IrradianceSample*>(list.begin() + leftCount, list.end()));
    node->left = std::move(l.node);
    node->leftSample = l.sample;
    node->right = std::move(r.node);
    node->rightSample = r.sample;
    out.node = std::move(node);
    return out;
}

inline float refDot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Squared distance from p to the box, summing only the axes where p lies outside it, and zero when
// p is inside. It is compared with squared bounds, so no root is taken.
inline float refBoxDistance(const RefNode& n, const float* p) {
    float d = 0;
    for (int a = 0; a < 3; ++a) {
        float e = 0;
        if (p[a] < n.lo[a])
            e = n.lo[a] - p[a];
        else if (p[a] > n.hi[a])
            e = p[a] - n.hi[a];
        d += e * e;
    }
    return d;
}

// A candidate passes only if its level is not above the query's, its normal's dot product with the
// query's normal reaches threshold, and, when group is non-zero, its group matches.
struct RefFilter {
    const IrradianceSample* q;
    float threshold;
    int group;
    bool accepts(const IrradianceSample& c) const {
        return c.level <= q->level && refDot(c.normal, q->normal) >= threshold &&
               (group == 0 || c.group == group);
    }
};

// ---- mode 3 ----
struct RefNearest {
    const IrradianceSample* q;
    RefFilter filter;
    const float* clip;
    size_t k;
    std::vector<float> held; // max-heap

    // Until k distances are held nothing is pruned, because the bound is 1e18. After that the
    // bound is the largest held squared distance, at the heap's front.
    float bound() const { return held.size() < k ? 1e18f : held.front(); }
    void candidate(const IrradianceSample& c) {
        if (!filter.accepts(c))
            return;
        const float* p = q->position;
        const float dx = c.position[0] - p[0], dy = c.position[1] - p[1], dz = c.position[2] - p[2];
        const float d = dx * dx + dy * dy + dz * dz;
        // Written as !(d < bound) so a NaN distance is rejected as well. A distance equal to a
        // full heap's bound is not kept.
        if (!(d < bound()))
            return;
        if (held.size() < k) {
            held.push_back(d);
            std::push_heap(held.begin(), held.end());
        } else {
            // With a full heap the largest entry is replaced by d, which the test above showed to
            // be smaller.
            std::pop_heap(held.begin(), held.end());
            held.back() = d;
            std::push_heap(held.begin(), held.end());
        }
    }
    void visit(const RefNode& n) {
        // clip is a group box laid out as lo x, y, z and then hi x, y, z. A node that misses it on
        // any axis is skipped with its whole subtree. Only nodes are tested, so a leaf sample
        // under an overlapping node is still offered.
        if (clip) {
            for (int a = 0; a < 3; ++a) {
                if (!(n.lo[a] <= clip[3 + a] && n.hi[a] >= clip[a]))
                    return;
            }
        }
        // The strict > means a box lying exactly at the bound is still searched.
        if (refBoxDistance(n, q->position) > bound())
            return;
        // The side holding the query goes first, so the heap fills with near samples and the bound
        // shrinks before the far side is tested.
        const bool rightFirst = q->position[n.axis] >= n.split;
        for (int side = 0; side < 2; ++side) {
            const bool right = rightFirst ? side == 0 : side == 1;
            const IrradianceSample* s = right ? n.rightSample : n.leftSample;
            const RefNode* c = right ? n.right.get() : n.left.get();
            if (s)
                candidate(*s);
            else if (c)
                visit(*c);
        }
    }
};

// ---- mode 2 ----
struct RefQuadrants {
    const IrradianceSample* q;
    RefFilter filter;
    float t1[3], t2[3];
    // m is the heap size per quadrant. b[j] is quadrant j's bound and heap[j] holds its kept keys.
    size_t m;
    float b[4] = {1e18f, 1e18f, 1e18f, 1e18f};
    std::vector<float> heap[4];

    void candidate(const IrradianceSample& c) {
        if (!filter.accepts(c))
            return;
        const float* p = q->position;
        const float* N = q->normal;
        const float o[3] = {c.position[0] - p[0], c.position[1] - p[1], c.position[2] - p[2]};
        // Quadrant index: bit 0 is set when the offset lies on the negative side of t1, and bit 1
        // when it lies on the negative side of t2.
        const int j = (refDot(o, t1) < 0 ? 1 : 0) + (refDot(o, t2) < 0 ? 2 : 0);
        const float s = refDot(o, N);
        const float v[3] = {o[0] + N[0] * s, o[1] + N[1] * s, o[2] + N[2] * s};
        // e, the squared length of v, is the key that each quadrant keeps and compares with its
        // bound.
        const float e = refDot(v, v);
        if (!(e < b[j]))
            return;
        auto& h = heap[j];
        if (h.size() < m) {
            h.push_back(e);
            std::push_heap(h.begin(), h.end());
        } else {
            std::pop_heap(h.begin(), h.end());
            h.back() = e;
            std::push_heap(h.begin(), h.end());
        }
        // Once a quadrant is full, its bound drops to its largest key M and every other bound is
        // capped at 5 * M. Example: m = 2 with quadrant 0 holding {1, 4} gives b[0] = 4 and caps
        // the other bounds at 20.
        if (h.size() >= m) {
            const float M = std::min(b[j], h.front());
            b[j] = M;
            for (int i = 0; i < 4; ++i) {
                if (i != j)
                    b[i] = std::min(b[i], 5 * M);
            }
        }
    }
    void visit(const RefNode& n) {
        bool neg1 = false, pos1 = false, neg2 = false, pos2 = false;
        // The eight box corners are classed against t1 and t2. A quadrant counts as reachable when
        // some corner lies on its t1 side and some corner lies on its t2 side.
        for (int c = 0; c < 8; ++c) {
            const float o[3] = {((c & 1) ? n.hi[0] : n.lo[0]) - q->position[0],
                                ((c & 2) ? n.hi[1] : n.lo[1]) - q->position[1],
                                ((c & 4) ? n.hi[2] : n.lo[2]) - q->position[2]};
            (refDot(o, t1) < 0 ? neg1 : pos1) = true;
            (refDot(o, t2) < 0 ? neg2 : pos2) = true;
        }
        // L is the largest bound among the reachable quadrants. The subtree is cut only when the
        // box lies farther away than all of them.
        float L = 0;
        for (int j = 0; j < 4; ++j) {
            const bool ok1 = (j & 1) ? neg1 : pos1;
            const bool ok2 = (j & 2) ? neg2 : pos2;
            if (ok1 && ok2)
                L = std::max(L, b[j]);
        }
        if (refBoxDistance(n, q->position) > L)
            return;
        const bool rightFirst = q->position[n.axis] >= n.split;
        for (int side = 0; side < 2; ++side) {
            const bool right = rightFirst ? side == 0 : side == 1;
            const IrradianceSample* s = right ? n.rightSample : n.leftSample;
            const RefNode* c = right ? n.right.get() : n.left.get();
            if (s)
                candidate(*s);
            else if (c)
                visit(*c);
        }
    }
};

struct RefResult {
    std::vector<float> radius;
    std::vector<size_t> kept; // neighbours kept, per sample
};

inline void refCross(const float* a, const float* b, float* o) {
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}

inline void refNormalise(float* v) {
    const float l = std::sqrt(refDot(v, v));
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
}

// Radii of both modes over `samples` (store order), their own radius fields untouched.
// groupBoxes: 6 floats a group (or empty when groups are off).
inline RefResult referenceRadii(std::vector<IrradianceSample> samples, int mode, int k,
                                unsigned interpolationSamples, bool useGroups,
                                const std::vector<float>& groupBoxes) {
    RefResult out;
    // The pointers refer to the copied samples, which live until the function returns.
    std::vector<IrradianceSample*> list;
    for (auto& s : samples)
        list.push_back(&s);
    RefChild root = refBuild(list);
    for (auto& q : samples) {
        // Group 0 turns off the group test in RefFilter.
        const int group = useGroups ? q.group : 0;
        // A sample with no kept neighbours, or any sample of a tree with fewer than two samples,
        // keeps its own radius.
        float r = q.radius;
        size_t kept = 0;
        if (mode == 3) {
            const float* clip = nullptr;
            // A clip box is used only when groups are on and the group's six floats lie inside
            // groupBoxes; otherwise the search is unclipped.
            if (useGroups && q.group >= 0 && static_cast<size_t>(q.group) * 6 < groupBoxes.size())
                clip = groupBoxes.data() + 6 * q.group;
            // The query is itself in the tree at distance 0 and passes its own filter, so it is
            // counted among the kept distances.
            RefNearest s{&q, RefFilter{&q, -2.0f, group}, clip, static_cast<size_t>(k), {}};
            if (root.node)
                s.visit(*root.node);
            kept = s.held.size();
            if (kept > 0)
                r = std::sqrt(s.held.front() / static_cast<float>(kept));
        } else {
            // The heap size per quadrant is k / 4 rounded up, so k = 10 gives 3.
            RefQuadrants s{&q, RefFilter{&q, 1e-6f, group},      {},
                           {}, static_cast<size_t>((k + 3) / 4), {1e18f, 1e18f, 1e18f, 1e18f},
                           {}};
            const float v1[3] = {0.643782f, 0.98432f, 0.324632f};
            const float v2[3] = {0.432902f, 0.43223f, 0.908953f};
            // t1 is the normal crossed with a fixed vector, or with a second vector when the first
            // cross product has a squared length under 1e-12. t2 = N x t1 completes the frame.
            refCross(q.normal, v1, s.t1);
            if (refDot(s.t1, s.t1) < 1e-12f)
                refCross(q.normal, v2, s.t1);
            refNormalise(s.t1);
            refCross(q.normal, s.t1, s.t2);
            refNormalise(s.t2);
            if (root.node)
                s.visit(*root.node);
            // D is the largest quadrant bound. A quadrant that never filled and was never capped
            // leaves D at 1e18.
            float D = s.b[0];
            for (int j = 0; j < 4; ++j) {
                kept += s.heap[j].size();
                D = std::max(D, s.b[j]);
            }
            if (kept > 0)
                r = static_cast<float>(interpolationSamples) * D / static_cast<float>(kept);
        }
        out.radius.push_back(r);
        out.kept.push_back(kept);
    }
    return out;
}

} // namespace irrtest
