// The spatial build of the hierarchy: long items cut into parts through their own splits, then
// binned surface-area splits of the parts.
#include "standins/quon/Bvh.h"
#include "standins/quon/SpinWait.h"

#include <algorithm>
#include <cmath>
#include <functional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <thread>

namespace QUtils {

namespace {

constexpr int kBins = 16;
// A long item is halved at most this many times (into up to 2^kRounds parts).
constexpr int kRounds = 3;
// A half is kept when the halves' surfaces add up to less than this share of the item's.
constexpr float kSplitGain = 0.75f;
// A subtree over at least this many references is left in a build's share for other threads.
constexpr std::ptrdiff_t kSharedPart = 4096;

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

// A box grown corner by corner as StaticBox::add grows it (the same minimum and maximum of each
// pair, NaN and signed zeros alike), on the three axes at once.
class BoxAccumulator {
public:
#if defined(__SSE2__)
    using Lanes = __m128;
    // x, y, z of the corner; the fourth lane is whatever follows it and is never read.
    static Lanes lowCorner(const StaticBox& b) {
        return _mm_loadu_ps(&b.pmin.x);
    }
    static Lanes highCorner(const StaticBox& b) {
        return _mm_set_ps(0.0f, b.pmax.z, b.pmax.y, b.pmax.x);
    }
    static Lanes centre(Lanes lo, Lanes hi) {
        return _mm_mul_ps(_mm_set1_ps(0.5f), _mm_add_ps(lo, hi));
    }
    // StaticBox::add keeps the old value unless the new one is below (above) it: minps(new,
    // old) and maxps(new, old) give exactly that.
    void add(Lanes lo, Lanes hi) {
        lo_ = _mm_min_ps(lo, lo_);
        hi_ = _mm_max_ps(hi, hi_);
    }
    // The other box added, as StaticBox::add(other.box()) adds it.
    void add(const BoxAccumulator& other) {
        add(other.lo_, other.hi_);
    }
    StaticBox box() const {
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, lo_);
        _mm_store_ps(h, hi_);
        StaticBox b;
        b.pmin = Vector(l[0], l[1], l[2]);
        b.pmax = Vector(h[0], h[1], h[2]);
        return b;
    }

private:
    Lanes lo_ = _mm_set1_ps(StaticBox().pmin.x);
    Lanes hi_ = _mm_set1_ps(StaticBox().pmax.x);
#else
    using Lanes = StaticBox;
    static Lanes lowCorner(const StaticBox& b) {
        return b;
    }
    static Lanes highCorner(const StaticBox& b) {
        return b;
    }
    static Lanes centre(Lanes lo, Lanes) {
        const Vector c(0.5f * (lo.pmin.x + lo.pmax.x), 0.5f * (lo.pmin.y + lo.pmax.y),
                       0.5f * (lo.pmin.z + lo.pmax.z));
        StaticBox b;
        b.pmin = b.pmax = c;
        return b;
    }
    void add(const Lanes& lo, const Lanes&) {
        box_.add(lo);
    }
    void add(const BoxAccumulator& other) {
        box_.add(other.box_);
    }
    StaticBox box() const {
        return box_;
    }

private:
    StaticBox box_;
#endif
};

} // namespace

struct BuildShare::Task {
    std::function<void()> run;
    int depth;
    enum : int { kWaiting, kTaken, kDone };
    std::atomic<int> state{kWaiting};

    void runHere() {
        run();
        state.store(kDone, std::memory_order_release);
    }
};

BuildShare::BuildShare() = default;
BuildShare::~BuildShare() = default;

bool BuildShare::help(int minDepth) {
    // Waiters ask again and again: with nothing left, they leave the lock to the builders.
    if (waitingCount_.load(std::memory_order_acquire) == 0)
        return false;
    Task* task = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (size_t k = waiting_.size(); k-- > 0;) {
            Task* t = waiting_[k];
            int expected = Task::kWaiting;
            if (t->state.load(std::memory_order_relaxed) != Task::kWaiting) {
                waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(k));
                waitingCount_.store(static_cast<int>(waiting_.size()), std::memory_order_release);
                continue;
            }
            if (t->depth < minDepth)
                continue;
            if (t->state.compare_exchange_strong(expected, Task::kTaken,
                                                 std::memory_order_acquire)) {
                waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(k));
                waitingCount_.store(static_cast<int>(waiting_.size()), std::memory_order_release);
                task = t;
                break;
            }
        }
    }
    if (!task)
        return false;
    task->runHere();
    return true;
}

struct Bvh::SpatialBuild {
    Bvh& bvh;
    BoxSplitter& splitter;
    size_t referenceLimit;
    size_t references;
    bool laneCosts;                  // a side's cost counts the lanes of four its references fill
    BuildShare* share;               // null: the build runs on its own thread alone
    const Reference* base = nullptr; // of the references, which leaves give as ranges

    int node(Part& out, Reference* first, Reference* last, int depth);
    // The subtree over [first, last) into its own part, left in the share while this thread
    // builds the rest; finish() waits for it or builds it here.
    BuildShare::Task* leave(Part& part, Reference* first, Reference* last, int depth);
    void finish(BuildShare::Task* task);
    void presplit(std::vector<Reference>& refs);
    Split objectSplit(const Reference* first, const Reference* last,
                      const StaticBox& centres) const;
};

void Bvh::buildSpatial(std::vector<StaticBox> boxes, BoxSplitter& splitter, Order order,
                       BuildShare* share) {
    clear();
    std::vector<Reference> refs;
    refs.reserve(boxes.size());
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
    boxes = {};
    SpatialBuild b{*this, splitter, refs.size() * kMaxReferences, refs.size(), order == Order::Free,
                   share};
    b.presplit(refs);
    Part root;
    // Surface-area leaves hold one to four references: about 0.8 nodes a reference.
    root.nodes.reserve(refs.size());
    b.base = refs.data();
    b.node(root, refs.data(), refs.data() + refs.size(), 0);
    // Every part is built (each waited for its own); what the share holds goes.
    if (share)
        share->reset();
    pack(root, refs.data(), refs.size(), order == Order::Free ? 8 : 4, share);
}

// Cuts long items into parts before the build: a reference is halved across its longest
// axis, through the item's own split, while the halves' surfaces add up to clearly less than
// its own (a hair that leans or bends, not one that stands straight), in rounds over all
// references until the budget is spent. A round first finds its cuts, then spreads the
// references in place from the back, each cut one's halves in its place: a second array of
// all references would take as much again as the references themselves, and the heap keeps
// what a build once took for the builds that follow.
void Bvh::SpatialBuild::presplit(std::vector<Reference>& refs) {
    // A cut reference takes its left half in its own place at once; its right half waits.
    struct Cut {
        size_t at;
        StaticBox right;
    };
    std::vector<Cut> cuts;
    for (int round = 0; round < kRounds && references < referenceLimit; ++round) {
        cuts.clear();
        for (size_t i = 0; i < refs.size(); ++i) {
            Reference& ref = refs[i];
            if (!ref.cuttable || references >= referenceLimit || !splitter.splits(ref.item))
                continue;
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
                ref.cuttable = false;
                continue;
            }
            ref.box = left;
            cuts.push_back({i, right});
            ++references;
        }
        if (cuts.empty())
            break;
        const size_t count = refs.size();
        // Room once for what most builds cut in all their rounds, rather than a larger block
        // each round that the heap's holes from the last would not take.
        if (refs.capacity() < count + cuts.size())
            refs.reserve(std::max(count + cuts.size(), std::min(referenceLimit, 2 * count)));
        refs.resize(count + cuts.size());
        size_t to = refs.size();
        size_t k = cuts.size();
        for (size_t i = count; i-- > 0;) {
            if (k > 0 && cuts[k - 1].at == i)
                refs[--to] = {cuts[--k].right, refs[i].item, true};
            refs[--to] = refs[i];
        }
    }
}

int Bvh::addLeaf(Part& out, const StaticBox& box, int first, int count) {
    int index = static_cast<int>(out.nodes.size());
    Node leaf;
    leaf.box = box;
    leaf.first = first;
    leaf.count = count;
    out.nodes.push_back(leaf);
    return index;
}

BuildShare::Task* BuildShare::offer(std::function<void()> run, int depth) {
    auto task = std::make_unique<Task>();
    task->depth = depth;
    task->run = std::move(run);
    Task* t = task.get();
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back(std::move(task));
    waiting_.push_back(t);
    waitingCount_.store(static_cast<int>(waiting_.size()), std::memory_order_release);
    return t;
}

void BuildShare::await(Task* task) {
    int expected = Task::kWaiting;
    if (task->state.compare_exchange_strong(expected, Task::kTaken, std::memory_order_acquire)) {
        task->runHere();
        return;
    }
    SpinWait wait;
    while (task->state.load(std::memory_order_acquire) != Task::kDone)
        if (!help(task->depth + 1))
            wait.once();
}

void BuildShare::reset() {
    std::lock_guard<std::mutex> guard(lock_);
    waiting_.clear();
    waitingCount_.store(0, std::memory_order_release);
    tasks_.clear();
}

BuildShare::Task* Bvh::SpatialBuild::leave(Part& part, Reference* first, Reference* last,
                                           int depth) {
    return share->offer([this, &part, first, last, depth] { node(part, first, last, depth); },
                        depth);
}

void Bvh::SpatialBuild::finish(BuildShare::Task* task) {
    share->await(task);
}

// The node over refs [first, last), split in place.
int Bvh::SpatialBuild::node(Part& out, Reference* first, Reference* last, int depth) {
    BoxAccumulator boundLanes, centreLanes;
    for (const Reference* r = first; r != last; ++r) {
        const BoxAccumulator::Lanes lo = BoxAccumulator::lowCorner(r->box);
        const BoxAccumulator::Lanes hi = BoxAccumulator::highCorner(r->box);
        boundLanes.add(lo, hi);
        const BoxAccumulator::Lanes c = BoxAccumulator::centre(lo, hi);
        centreLanes.add(c, c);
    }
    const StaticBox bound = boundLanes.box(), centres = centreLanes.box();
    if (last - first <= kLeafSize || depth >= kMaxDepth)
        return addLeaf(out, bound, static_cast<int>(first - base), static_cast<int>(last - first));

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

    int index = static_cast<int>(out.nodes.size());
    out.nodes.emplace_back();
    out.nodes[static_cast<size_t>(index)].box = bound;
    int l, r;
    if (share && std::min(mid - first, last - mid) >= kSharedPart) {
        // The larger side is built here, the other left for whoever comes first.
        auto part = std::make_unique<Part>();
        Part* p = part.get();
        const bool leftHere = mid - first >= last - mid;
        BuildShare::Task* task =
            leftHere ? leave(*p, mid, last, depth + 1) : leave(*p, first, mid, depth + 1);
        const int here =
            leftHere ? node(out, first, mid, depth + 1) : node(out, mid, last, depth + 1);
        finish(task);
        const int there = -2 - static_cast<int>(out.parts.size());
        out.parts.push_back(std::move(part));
        l = leftHere ? here : there;
        r = leftHere ? there : here;
    } else {
        l = node(out, first, mid, depth + 1);
        r = node(out, mid, last, depth + 1);
    }
    out.nodes[static_cast<size_t>(index)].left = l;
    out.nodes[static_cast<size_t>(index)].right = r;
    return index;
}

// The cheapest plane between bins of the references' centres: the references binned on all
// three axes in one pass, then each axis's planes priced.
Split Bvh::SpatialBuild::objectSplit(const Reference* first, const Reference* last,
                                     const StaticBox& centres) const {
    Split best;
    auto sideCost = [this](int n) { return float(laneCosts ? (n + 3) / 4 : n); };
    float lo[3], scale[3];
    bool spread[3];
    for (int axis = 0; axis < 3; ++axis) {
        lo[axis] = component(centres.pmin, axis);
        const float hi = component(centres.pmax, axis);
        spread[axis] = hi > lo[axis];
        scale[axis] = spread[axis] ? kBins / (hi - lo[axis]) : 0.0f;
    }
    BoxAccumulator bins[3][kBins];
    int counts[3][kBins] = {};
    // Each reference's bin on the three axes, from its centre's offset times the axis's scale
    // (the centres lie in [lo, hi], so every product is in [0, kBins]).
#if defined(__SSE2__)
    const __m128 low = _mm_setr_ps(lo[0], lo[1], lo[2], 0.0f);
    const __m128 scales = _mm_setr_ps(scale[0], scale[1], scale[2], 0.0f);
    auto binsOf = [&](const Reference& r, BoxAccumulator::Lanes rlo, BoxAccumulator::Lanes rhi,
                      int bin[4]) {
        (void)r;
        _mm_store_si128(reinterpret_cast<__m128i*>(bin),
                        _mm_cvttps_epi32(
                            _mm_mul_ps(_mm_sub_ps(BoxAccumulator::centre(rlo, rhi), low), scales)));
    };
#else
    auto binsOf = [&](const Reference& r, const BoxAccumulator::Lanes&,
                      const BoxAccumulator::Lanes&, int bin[4]) {
        for (int axis = 0; axis < 3; ++axis)
            bin[axis] = static_cast<int>((centre(r.box, axis) - lo[axis]) * scale[axis]);
    };
#endif
    for (const Reference* r = first; r != last; ++r) {
        const BoxAccumulator::Lanes rlo = BoxAccumulator::lowCorner(r->box);
        const BoxAccumulator::Lanes rhi = BoxAccumulator::highCorner(r->box);
        alignas(16) int bin[4];
        binsOf(*r, rlo, rhi, bin);
        for (int axis = 0; axis < 3; ++axis) {
            if (!spread[axis])
                continue;
            const int b = std::min(kBins - 1, bin[axis]);
            bins[axis][b].add(rlo, rhi);
            ++counts[axis][b];
        }
    }
    // Each axis swept both ways, its boxes grown as the bins were.
    for (int axis = 0; axis < 3; ++axis) {
        if (!spread[axis])
            continue;
        BoxAccumulator rightBoxes[kBins];
        int rightCounts[kBins] = {};
        BoxAccumulator acc;
        int n = 0;
        for (int b = kBins - 1; b > 0; --b) {
            acc.add(bins[axis][b]);
            n += counts[axis][b];
            rightBoxes[b] = acc;
            rightCounts[b] = n;
        }
        acc = BoxAccumulator();
        n = 0;
        for (int b = 1; b < kBins; ++b) {
            acc.add(bins[axis][b - 1]);
            n += counts[axis][b - 1];
            // After an empty bin the split costs what the one before it cost, which the strict
            // comparison below kept already (small ranges leave most bins empty).
            if (n == 0 || rightCounts[b] == 0 || counts[axis][b - 1] == 0)
                continue;
            const float cost = area(acc.box()) * sideCost(n) +
                               area(rightBoxes[b].box()) * sideCost(rightCounts[b]);
            if (cost < best.cost) {
                best.cost = cost;
                best.axis = axis;
                best.position = lo[axis] + float(b) / scale[axis];
            }
        }
    }
    return best;
}

} // namespace QUtils
