#include "irradiance/NeighbourPass.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/MultiSlotLock.h"
#include "irradiance/DirectionCode.h"

namespace {

const float kNoBound = 1e18f;

float dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void normalise(float v[3]) {
    const float length = std::sqrt(dot(v, v));
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

float distanceSquared(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

bool overlaps(const LookupTreeNode& node, const float* box) {
    for (int a = 0; a < 3; ++a) {
        if (!(node.boxMin[a] <= box[3 + a] && node.boxMax[a] >= box[a]))
            return false;
    }
    return true;
}

// One entry of the explicit search stack.
struct Pending {
    void* item;
    bool isSample;
};

// Pushes the farther child, then the nearer one (so the nearer is visited first): the right
// child is the nearer when p lies at or beyond the split.
void pushChildren(std::vector<Pending>& stack, const LookupTreeNode& node, const float p[3]) {
    const Pending left{node.left, node.leftIsSample()};
    const Pending right{node.right, node.rightIsSample()};
    if (p[node.axis()] >= node.split) {
        stack.push_back(left);
        stack.push_back(right);
    } else {
        stack.push_back(right);
        stack.push_back(left);
    }
}

class SharedHold {
public:
    explicit SharedHold(MultiSlotLock* lock) : lock_(lock) {
        if (lock_)
            lock_->lockShared(0);
    }
    ~SharedHold() {
        if (lock_)
            lock_->unlockShared(0);
    }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;

private:
    MultiSlotLock* lock_;
};

template <class Visit> void forEachSample(Sequence<IrradianceSample>& samples, Visit visit) {
    for (auto* b = samples.firstBlock(); b; b = b->nextBlock()) {
        IrradianceSample* items = b->items();
        for (int i = 0; i < b->used; ++i)
            visit(items[i]);
    }
}

NeighbourFilter filterFor(const IrradianceSample& q, const NeighbourPassSetup& setup,
                          float normalThreshold) {
    NeighbourFilter f;
    f.level = q.level;
    for (int a = 0; a < 3; ++a)
        f.normal[a] = q.normal[a];
    f.normalThreshold = normalThreshold;
    f.directionThreshold = 0.0f;
    f.group = setup.useGroups ? q.group : 0;
    return f;
}

// A max-heap of at most `capacity` measures.
class BoundedHeap {
public:
    void reset(size_t capacity) {
        capacity_ = capacity;
        items_.clear();
        items_.reserve(capacity);
    }
    bool full() const { return items_.size() >= capacity_; }
    size_t size() const { return items_.size(); }
    float largest() const { return items_.front(); }
    // Adds while there is room, else replaces the largest.
    void insert(float value) {
        if (!full()) {
            items_.push_back(value);
            std::push_heap(items_.begin(), items_.end());
            return;
        }
        std::pop_heap(items_.begin(), items_.end());
        items_.back() = value;
        std::push_heap(items_.begin(), items_.end());
    }

private:
    std::vector<float> items_;
    size_t capacity_ = 0;
};

} // namespace

bool NeighbourFilter::accepts(const IrradianceSample& c) const {
    if (c.level > level)
        return false;
    if (!(dot(c.normal, normal) >= normalThreshold))
        return false;
    if (directionThreshold != 0.0f) {
        float d[3];
        decodeDirection(c.directionCode, d);
        if (!(dot(d, direction) >= directionThreshold))
            return false;
    }
    if (group != 0 && c.group != group)
        return false;
    return true;
}

void nearestNeighbourRadii(Sequence<IrradianceSample>& samples, const NeighbourPassSetup& setup) {
    const LookupTree& tree = *setup.tree;
    if (setup.neighbourCount < 1 || !tree.root)
        return;
    // More neighbours than samples can never be held.
    const size_t k = std::min<size_t>(static_cast<size_t>(setup.neighbourCount),
                                      static_cast<size_t>(samples.count()));
    BoundedHeap heap;
    std::vector<Pending> stack;
    stack.reserve(static_cast<size_t>(tree.depth) + 2);

    forEachSample(samples, [&](IrradianceSample& q) {
        const NeighbourFilter filter = filterFor(q, setup, -2.0f);
        const float* clip = nullptr;
        if (setup.useGroups && q.group >= 0 && q.group < setup.groupCount)
            clip = setup.groupBoxes + 6 * q.group;
        const float* p = q.position;
        heap.reset(k);
        float bound = kNoBound;
        {
            SharedHold hold(setup.lock);
            stack.clear();
            stack.push_back(Pending{tree.root, tree.rootIsSample});
            while (!stack.empty()) {
                const Pending e = stack.back();
                stack.pop_back();
                if (e.isSample) {
                    const auto& c = *static_cast<const IrradianceSample*>(e.item);
                    if (!filter.accepts(c))
                        continue;
                    const float d = distanceSquared(c.position, p);
                    if (!(d < bound))
                        continue;
                    heap.insert(d);
                    if (heap.full())
                        bound = heap.largest();
                    continue;
                }
                const auto& node = *static_cast<const LookupTreeNode*>(e.item);
                if (clip && !overlaps(node, clip))
                    continue;
                // Nothing at or beyond the bound can be taken.
                if (boxDistanceSquared(node, p) >= bound)
                    continue;
                pushChildren(stack, node, p);
            }
        }
        const size_t n = heap.size();
        if (n == 0)
            return;
        // The heap's top is the largest squared distance kept.
        q.radius = std::sqrt(heap.largest() / static_cast<float>(n));
    });
}

namespace {

const float kTangentSeed1[3] = {0.643782f, 0.98432f, 0.324632f};
const float kTangentSeed2[3] = {0.432902f, 0.43223f, 0.908953f};

int quadrantOf(const float o[3], const float t1[3], const float t2[3]) {
    return (dot(o, t1) < 0.0f ? 1 : 0) + (dot(o, t2) < 0.0f ? 2 : 0);
}

// Bit j set when quadrant j can hold a point of the box: o.t1 and o.t2 each of the
// quadrant's sign at some corner.
unsigned reachableQuadrants(const LookupTreeNode& node, const float p[3], const float t1[3],
                            const float t2[3]) {
    bool t1Negative = false;
    bool t1NonNegative = false;
    bool t2Negative = false;
    bool t2NonNegative = false;
    for (int corner = 0; corner < 8; ++corner) {
        const float o[3] = {((corner & 1) ? node.boxMax[0] : node.boxMin[0]) - p[0],
                            ((corner & 2) ? node.boxMax[1] : node.boxMin[1]) - p[1],
                            ((corner & 4) ? node.boxMax[2] : node.boxMin[2]) - p[2]};
        if (dot(o, t1) < 0.0f)
            t1Negative = true;
        else
            t1NonNegative = true;
        if (dot(o, t2) < 0.0f)
            t2Negative = true;
        else
            t2NonNegative = true;
    }
    unsigned mask = 0;
    for (int j = 0; j < 4; ++j) {
        const bool t1Ok = (j & 1) ? t1Negative : t1NonNegative;
        const bool t2Ok = (j & 2) ? t2Negative : t2NonNegative;
        if (t1Ok && t2Ok)
            mask |= 1u << j;
    }
    return mask;
}

} // namespace

void quadrantNeighbourRadii(Sequence<IrradianceSample>& samples, const NeighbourPassSetup& setup) {
    const LookupTree& tree = *setup.tree;
    if (setup.neighbourCount < 1 || !tree.root)
        return;
    // neighbourCount rounded up to a multiple of 4, a quarter of it in each quadrant; more
    // than the samples can never be held.
    const size_t m = std::min<size_t>((static_cast<size_t>(setup.neighbourCount) + 3) / 4,
                                      static_cast<size_t>(samples.count()));
    if (m < 1)
        return;
    BoundedHeap heaps[4];
    std::vector<Pending> stack;
    stack.reserve(static_cast<size_t>(tree.depth) + 2);
    const float factor = static_cast<float>(setup.interpolationSamples);

    forEachSample(samples, [&](IrradianceSample& q) {
        const float* N = q.normal;
        // A zero (or NaN) normal fails the facing test with every candidate.
        if ((N[0] == 0.0f && N[1] == 0.0f && N[2] == 0.0f) || std::isnan(dot(N, N)))
            return;
        float t1[3];
        cross(N, kTangentSeed1, t1);
        if (dot(t1, t1) < 1e-12f)
            cross(N, kTangentSeed2, t1);
        normalise(t1);
        float t2[3];
        cross(N, t1, t2);
        normalise(t2);

        const NeighbourFilter filter = filterFor(q, setup, 1e-6f);
        const float* p = q.position;
        float bound[4] = {kNoBound, kNoBound, kNoBound, kNoBound};
        for (auto& h : heaps)
            h.reset(m);
        {
            SharedHold hold(setup.lock);
            stack.clear();
            stack.push_back(Pending{tree.root, tree.rootIsSample});
            while (!stack.empty()) {
                const Pending e = stack.back();
                stack.pop_back();
                if (e.isSample) {
                    const auto& c = *static_cast<const IrradianceSample*>(e.item);
                    if (!filter.accepts(c))
                        continue;
                    const float o[3] = {c.position[0] - p[0], c.position[1] - p[1],
                                        c.position[2] - p[2]};
                    const int j = quadrantOf(o, t1, t2);
                    const float s = dot(o, N);
                    const float v[3] = {o[0] + N[0] * s, o[1] + N[1] * s, o[2] + N[2] * s};
                    const float measure = dot(v, v);
                    if (!(measure < bound[j]))
                        continue;
                    BoundedHeap& heap = heaps[j];
                    heap.insert(measure);
                    if (heap.full()) {
                        const float M = std::min(bound[j], heap.largest());
                        bound[j] = M;
                        for (int i = 0; i < 4; ++i) {
                            if (i != j)
                                bound[i] = std::min(bound[i], 5.0f * M);
                        }
                    }
                    continue;
                }
                const auto& node = *static_cast<const LookupTreeNode*>(e.item);
                const unsigned reach = reachableQuadrants(node, p, t1, t2);
                float limit = 0.0f;
                for (int j = 0; j < 4; ++j) {
                    if ((reach & (1u << j)) && bound[j] > limit)
                        limit = bound[j];
                }
                // A candidate's measure is at least its squared distance, which is at least
                // the box's: at or beyond the limit nothing below can enter a heap.
                if (boxDistanceSquared(node, p) >= limit)
                    continue;
                pushChildren(stack, node, p);
            }
        }
        size_t n = 0;
        float D = bound[0];
        for (int j = 0; j < 4; ++j) {
            n += heaps[j].size();
            if (bound[j] > D)
                D = bound[j];
        }
        if (n == 0)
            return;
        q.radius = factor * D / static_cast<float>(n);
    });
}
