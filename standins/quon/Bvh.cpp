#include "standins/quon/Bvh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace QUtils {

namespace {

// Tolerance of a box bound: relative to its magnitude.
double pad(double lo, double hi) {
    return 1e-6 * (std::fabs(lo) + std::fabs(hi)) + 1e-30;
}

// The next float below (above) a finite one, as std::nextafter towards -inf (+inf) gives it,
// without the library call: widening every box of a build calls it for about half of them.
float nextDown(float x) {
    if (x == 0.0f)
        return -std::numeric_limits<float>::denorm_min();
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = x > 0.0f ? bits - 1 : bits + 1;
    std::memcpy(&x, &bits, sizeof bits);
    return x;
}
float nextUp(float x) {
    return -nextDown(-x);
}

// The box's centre on every axis; unbounded boxes have none, and any value keeps the split
// order well defined.
void addCentre(const StaticBox& b, std::vector<float>& centres, size_t item) {
    for (int a = 0; a < 3; ++a) {
        float c = 0.5f * (component(b.pmin, a) + component(b.pmax, a));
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
        return cx < cy || (cx == cy && x < y);
    });
}

void clusterRange(const std::vector<float>& centres, int maxSize, int* base, int begin, int end,
                  std::vector<int>& starts) {
    if (end - begin <= maxSize) {
        starts.push_back(begin);
        return;
    }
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
    std::vector<float> centres(boxes.size() * 3);
    for (size_t i = 0; i < boxes.size(); ++i)
        if (!boxes[i].isEmpty()) {
            order.push_back(static_cast<int>(i));
            addCentre(boxes[i], centres, i);
        }
    if (!order.empty())
        clusterRange(centres, maxSize > 0 ? maxSize : 1, order.data(), 0,
                     static_cast<int>(order.size()), starts);
    starts.push_back(static_cast<int>(order.size()));
}

RaySlab::RaySlab(const Vector& origin, const Vector& direction)
    : lanes_(origin, direction), rayOrigin_(origin), rayDirection_(direction) {}

void RaySlab::prepare() const {
    prepared_ = true;
    valid_ = true;
    for (int a = 0; a < 3; ++a) {
        double o = component(rayOrigin_, a);
        double d = component(rayDirection_, a);
        if (!std::isfinite(o) || !std::isfinite(d))
            valid_ = false;
        origin_[a] = o;
        parallel_[a] = d == 0.0;
        inverse_[a] = d == 0.0 ? 0.0 : 1.0 / d;
    }
}

bool RaySlab::hits(const StaticBox& box, double t0, double t1, double* entry) const {
    if (!prepared_)
        prepare();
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
        if (static_cast<double>(wlo) > lo - p)
            wlo = std::isfinite(wlo) ? nextDown(wlo) : std::nextafter(wlo, -INFINITY);
        if (static_cast<double>(whi) < hi + p)
            whi = std::isfinite(whi) ? nextUp(whi) : std::nextafter(whi, INFINITY);
        component(r.pmin, a) = wlo;
        component(r.pmax, a) = whi;
    }
    return r;
}

void Bvh::clear() {
    wides_.clear();
    packed_.clear();
    wide8_ = false;
    items_.clear();
    lanes_.clear();
    references_ = 0;
    rootLanes_ = BoxLanes();
    rootIndex_ = 0;
    rootCount_ = -1;
}

// Folds the binary build form into nodes of four (or eight) and lays each leaf's references out
// in whole lanes of four. Nodes come in depth-first order, each before its children's subtrees,
// and slots in the order the leaves are met, so a subtree takes one run of nodes and one run of
// lanes: once the runs of some subtrees are known, those subtrees can be laid out side by side,
// each from where it would have started, into the same arrays the walk alone fills.
struct Bvh::Packer {
    Bvh& bvh;
    const Reference* refs;
    int width = 4;
    // Nodes of eight with their boxes packed; `unpacked` is set when a node's planes did not pack.
    bool packing = false;
    std::atomic<bool>* unpacked = nullptr;
    // Where the next node (an entry of packed_, or of wides_) and the next leaf's lanes go.
    size_t nextNode = 0;
    size_t nextLane = 0;

    // A node of the build form: its part, and its index there.
    struct At {
        const Part* part;
        int index;
    };
    static const Node& node(At a) { return a.part->nodes[static_cast<size_t>(a.index)]; }
    static At child(At a, int link) {
        return link <= -2 ? At{a.part->parts[static_cast<size_t>(-2 - link)].get(), 0}
                          : At{a.part, link};
    }
    static bool internal(At a) { return node(a).count == 0 && node(a).left != -1; }

    static float area(const StaticBox& b) {
        const Vector d = b.pmax - b.pmin;
        return d.x * d.y + d.y * d.z + d.z * d.x;
    }

    size_t entriesPerNode() const { return packing ? 1 : static_cast<size_t>(width / 4); }
    static size_t lanesOf(const Node& n) { return (static_cast<size_t>(n.count) + 3) / 4; }

    // The leaf's references in slots of their own; the first slot.
    int leaf(const Node& n) {
        const int first = static_cast<int>(4 * nextLane);
        nextLane += lanesOf(n);
        for (int r = 0; r < n.count; ++r) {
            const size_t slot = static_cast<size_t>(first + r);
            const Reference& ref = refs[n.first + r];
            bvh.items_[slot] = ref.item;
            bvh.lanes_[slot / 4].boxes.set(static_cast<int>(slot % 4), RaySlab::widened(ref.box));
        }
        return first;
    }

    // The children of the node of `width` children (4 or 8) over internal node i: its
    // children, with the largest internal ones replaced by their own two children while there
    // is room.
    int childrenOf(At i, At children[8]) const {
        children[0] = child(i, node(i).left);
        children[1] = child(i, node(i).right);
        int n = 2;
        while (n < width) {
            int widest = -1;
            for (int k = 0; k < n; ++k)
                if (internal(children[k]) &&
                    (widest < 0 || area(node(children[k]).box) > area(node(children[widest]).box)))
                    widest = k;
            if (widest < 0)
                break;
            const At split = children[widest];
            for (int k = n; k > widest + 1; --k)
                children[k] = children[k - 1];
            children[widest] = child(split, node(split).left);
            children[widest + 1] = child(split, node(split).right);
            ++n;
        }
        if (width > 4) {
            // Children that hold something first: a walk tests the second four only when the
            // fifth child is there.
            n = static_cast<int>(
                std::remove_if(children, children + n,
                               [&](At c) { return !internal(c) && node(c).count == 0; }) -
                children);
        }
        return n;
    }

    // The runs the nodes over internal node i and their leaves take; with `each`, also those of
    // every node below, in the order the nodes are laid out (each node's entry at its index).
    struct Runs {
        size_t nodes = 0;
        size_t lanes = 0;
    };
    Runs runsOf(At i, std::vector<Runs>* each) const {
        At children[8];
        const int n = childrenOf(i, children);
        const size_t at = each ? each->size() : 0;
        if (each)
            each->emplace_back();
        Runs runs{entriesPerNode(), 0};
        for (int k = 0; k < n; ++k) {
            if (internal(children[k])) {
                const Runs below = runsOf(children[k], each);
                runs.nodes += below.nodes;
                runs.lanes += below.lanes;
            } else {
                runs.lanes += lanesOf(node(children[k]));
            }
        }
        if (each)
            (*each)[at] = runs;
        return runs;
    }
    // Of every node, from runsOf (for the jobs of a shared layout).
    std::vector<Runs> runsAt{};

    // A subtree laid out later, from the runs it starts.
    struct Job {
        At top;
        size_t node;
        size_t lane;
    };
    // The node over internal node i, its subtrees after it; its index. With jobs, the internal
    // subtrees of at most jobLanes lanes below are left as jobs, each with the runs its walk
    // would have started, and larger ones are spread in turn.
    int wide(At i, std::vector<Job>* jobs = nullptr, size_t jobLanes = 0) {
        At children[8];
        const int n = childrenOf(i, children);
        const int at = takeNode();
        int index[8], count[8];
        for (int k = 0; k < 8; ++k) {
            index[k] = 0;
            count[k] = -1;
            if (k >= n)
                continue;
            if (jobs && internal(children[k])) {
                index[k] = spread(children[k], *jobs, jobLanes);
                count[k] = 0;
            } else {
                place(children[k], index[k], count[k]);
            }
        }
        write(at, children, index, count);
        return at;
    }

    // Internal node c, the next node laid out: spread, or left as a job; its index.
    int spread(At c, std::vector<Job>& jobs, size_t jobLanes) {
        const Runs runs = runsAt[nextNode / entriesPerNode()];
        if (runs.lanes > jobLanes)
            return wide(c, &jobs, jobLanes);
        const int index = static_cast<int>(nextNode);
        jobs.push_back({c, nextNode, nextLane});
        nextNode += runs.nodes;
        nextLane += runs.lanes;
        return index;
    }

    int takeNode() {
        const int at = static_cast<int>(nextNode);
        nextNode += entriesPerNode();
        return at;
    }

    // The child's node or leaf laid out: its index and count as its parent keeps them.
    void place(At c, int& index, int& count) {
        const Node& n = node(c);
        if (internal(c)) {
            index = wide(c);
            count = 0;
        } else if (n.count > 0) {
            index = leaf(n);
            count = n.count;
        } else {
            index = 0;
            count = -1;
        }
    }

    // The node at `at` over the children, their indexes and counts.
    void write(int at, const At* children, const int* index, const int* count) {
        if (packing) {
            float lo[3][8] = {}, hi[3][8] = {};
            unsigned lanes = 0;
            for (int k = 0; k < 8; ++k) {
                if (count[k] < 0)
                    continue;
                lanes |= 1u << k;
                const StaticBox b = RaySlab::widened(node(children[k]).box);
                for (int a = 0; a < 3; ++a) {
                    lo[a][k] = component(b.pmin, a);
                    hi[a][k] = component(b.pmax, a);
                }
            }
            Packed& p = bvh.packed_[static_cast<size_t>(at)];
            std::copy(index, index + 8, p.index);
            std::copy(count, count + 8, p.count);
            if (!p.boxes.pack(lo, hi, lanes))
                unpacked->store(true, std::memory_order_relaxed);
            return;
        }
        for (int k = 0; k < width; ++k) {
            Wide& w = bvh.wides_[static_cast<size_t>(at + k / 4)];
            w.index[k % 4] = index[k];
            w.count[k % 4] = count[k];
            if (count[k] >= 0)
                w.boxes.set(k % 4, RaySlab::widened(node(children[k]).box));
        }
    }

    // Lays out the hierarchy over internal node top into arrays of exactly the size it takes;
    // the root's index. With a share, subtrees of up to a 64th of the lanes are laid out by
    // whoever comes first (small enough to even out the threads' shares, large enough to be
    // worth handing over).
    int layOut(At top, BuildShare* share) {
        const bool shared = share && bvh.references_ >= kSharedLayout;
        runsAt.clear();
        const Runs runs = runsOf(top, shared ? &runsAt : nullptr);
        if (packing)
            bvh.packed_.assign(runs.nodes, Packed());
        else
            bvh.wides_.assign(runs.nodes, Wide());
        bvh.items_.assign(4 * runs.lanes, -1);
        bvh.lanes_.assign(runs.lanes, SlotLanes());
        nextNode = 0;
        nextLane = 0;
        if (!shared)
            return wide(top);
        std::vector<Job> jobs;
        const int root = wide(top, &jobs, std::max<size_t>(runs.lanes / 64, kJobLanes));
        std::vector<BuildShare::Task*> tasks;
        tasks.reserve(jobs.size());
        for (const Job& job : jobs)
            tasks.push_back(share->offer(
                [this, job] {
                    Packer part{bvh, refs, width, packing, unpacked};
                    part.nextNode = job.node;
                    part.nextLane = job.lane;
                    part.wide(job.top);
                },
                0));
        for (BuildShare::Task* task : tasks)
            share->await(task);
        share->reset();
        return root;
    }
    // Fewer references are laid out on the build's own thread alone, and no job has fewer
    // lanes unless its subtree does.
    static constexpr size_t kSharedLayout = 4096;
    static constexpr size_t kJobLanes = 64;
};

void Bvh::pack(const Part& root, const Reference* refs, size_t count, int width,
               BuildShare* share) {
    if (root.nodes.empty()) {
        clear();
        return;
    }
    std::atomic<bool> unpacked{false};
    Packer packer{*this, refs};
    packer.width = width == 8 ? 8 : 4;
    packer.unpacked = &unpacked;
    wide8_ = packer.width == 8;
    references_ = count;
    const Node& top = root.nodes[0];
    rootLanes_.set(0, RaySlab::widened(top.box));
    if (!Packer::internal({&root, 0})) {
        items_.assign(4 * Packer::lanesOf(top), -1);
        lanes_.assign(Packer::lanesOf(top), SlotLanes());
        rootIndex_ = top.count > 0 ? packer.leaf(top) : 0;
        rootCount_ = top.count > 0 ? top.count : -1;
        return;
    }
    rootCount_ = 0;
    if (wide8_) {
        // Should a plane lie beyond what packing reaches, the nodes keep their planes in
        // single precision.
        packer.packing = true;
        rootIndex_ = packer.layOut({&root, 0}, share);
        if (!unpacked.load())
            return;
        packer.packing = false;
        std::vector<Packed>().swap(packed_);
    }
    rootIndex_ = packer.layOut({&root, 0}, share);
}

void Bvh::build(const std::vector<StaticBox>& boxes) {
    clear();
    std::vector<int> order;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (!boxes[i].isEmpty())
            order.push_back(static_cast<int>(i));
    if (order.empty())
        return;
    std::vector<float> centres(boxes.size() * 3);
    for (int item : order)
        addCentre(boxes[static_cast<size_t>(item)], centres, static_cast<size_t>(item));
    Part root;
    root.nodes.reserve(2 * order.size() / kLeafSize + 2);
    buildRange(boxes, centres, order, root, 0, static_cast<int>(order.size()), 0);
    std::vector<Reference> refs;
    refs.reserve(order.size());
    for (int item : order)
        refs.push_back({boxes[static_cast<size_t>(item)], item, false});
    pack(root, refs.data(), refs.size());
}

int64_t Bvh::bytes() const {
    auto heap = [](size_t n) { return n == 0 ? int64_t(0) : int64_t((n + 15) / 16 * 16 + 16); };
    return heap(wides_.capacity() * sizeof(Wide)) + heap(packed_.capacity() * sizeof(Packed)) +
           heap(lanes_.capacity() * sizeof(SlotLanes)) + heap(items_.capacity() * sizeof(int));
}

int Bvh::depth() const {
    if (rootCount_ != 0)
        return 0;
    int deepest = 0;
    std::vector<std::pair<int, int>> open{{rootIndex_, 0}};
    while (!open.empty()) {
        auto [index, level] = open.back();
        open.pop_back();
        for (int k = 0; k < (wide8_ ? 8 : 4); ++k) {
            int count, child;
            if (!packed_.empty()) {
                const Packed& p = packed_[static_cast<size_t>(index)];
                count = p.count[k];
                child = p.index[k];
            } else {
                const Wide& w = wides_[static_cast<size_t>(index) + static_cast<size_t>(k / 4)];
                count = w.count[k % 4];
                child = w.index[k % 4];
            }
            if (count > 0)
                deepest = std::max(deepest, level + 1);
            else if (count == 0)
                open.push_back({child, level + 1});
        }
    }
    return deepest;
}

int Bvh::buildRange(const std::vector<StaticBox>& boxes, std::vector<float>& centres,
                    std::vector<int>& order, Part& out, int begin, int end, int depth) {
    int index = static_cast<int>(out.nodes.size());
    out.nodes.emplace_back();
    StaticBox bound;
    for (int i = begin; i < end; ++i)
        bound.add(boxes[static_cast<size_t>(order[static_cast<size_t>(i)])]);
    out.nodes[static_cast<size_t>(index)].box = bound;
    int count = end - begin;
    if (count <= kLeafSize || depth >= kMaxDepth) {
        out.nodes[static_cast<size_t>(index)].first = begin;
        out.nodes[static_cast<size_t>(index)].count = count;
        return index;
    }
    int mid = begin + count / 2;
    int* items = order.data();
    medianSplit(centres, widestAxis(centres, items + begin, items + end), items + begin,
                items + mid, items + end);
    int left = buildRange(boxes, centres, order, out, begin, mid, depth + 1);
    int right = buildRange(boxes, centres, order, out, mid, end, depth + 1);
    out.nodes[static_cast<size_t>(index)].left = left;
    out.nodes[static_cast<size_t>(index)].right = right;
    return index;
}

} // namespace QUtils
