#include "irradiance/NeighbourPass.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/MultiSlotLock.h"
#include "common/ParallelFor.h"
#include "irradiance/DirectionCode.h"

namespace {

const float kNoBound = 1e18f;
// Samples a thread searches for at a time: enough to keep the shared counter
// cold, few enough that clustered parts of a map spread over the threads.
const size_t kQueryChunk = 512;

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

// The position tree laid out for searching: nodes in depth-first order with
// child indices, and the candidates' search fields side by side in the order
// the tree reaches them, so a search touches few cache lines. Boxes and
// positions are copied exactly, so every comparison comes out as it would on
// the map's own tree and samples. A child that is no candidate: a sample left
// out of the search.
const int32_t kNoChild = INT32_MIN;

struct SearchNode {
    float lo[3];
    float hi[3];
    int axis;
    float split;
    // left, right: >= 0 a node index, kNoChild, or else the complement of a
    // candidate index
    int32_t child[2];
};

float boxDistanceSquared(const SearchNode& node, const float p[3]) {
    float d = 0.0f;
    for (int a = 0; a < 3; ++a) {
        float e = 0.0f;
        if (p[a] < node.lo[a])
            e = node.lo[a] - p[a];
        else if (p[a] > node.hi[a])
            e = p[a] - node.hi[a];
        d += e * e;
    }
    return d;
}

// A part of the search layout: nodes and candidates with indices local to it.
struct SearchPart {
    std::vector<SearchNode> nodes;
    std::vector<NeighbourCandidate> candidates;
    std::vector<IrradianceSample*> owners;

    int32_t leaf(void* sample) {
        auto* s = static_cast<IrradianceSample*>(sample);
        // A position that is not finite has no distance to anything: such a sample
        // finds no neighbours and is found by none, so it takes no part in the
        // search at all.
        if (!std::isfinite(s->position[0]) || !std::isfinite(s->position[1]) ||
            !std::isfinite(s->position[2]))
            return kNoChild;
        candidates.push_back(NeighbourCandidate::of(*s));
        owners.push_back(s);
        return ~static_cast<int32_t>(candidates.size() - 1);
    }

    // The node's own fields; sample children become candidates, node children
    // stay unset.
    int32_t add(const LookupTreeNode& from) {
        SearchNode n{};
        for (int a = 0; a < 3; ++a) {
            n.lo[a] = from.boxMin[a];
            n.hi[a] = from.boxMax[a];
        }
        n.axis = from.axis();
        n.split = from.split;
        if (from.leftIsSample())
            n.child[0] = leaf(from.left);
        if (from.rightIsSample())
            n.child[1] = leaf(from.right);
        nodes.push_back(n);
        return static_cast<int32_t>(nodes.size() - 1);
    }

    // The subtree below `root` in depth-first order, left first.
    void addSubtree(const LookupTreeNode* root) {
        struct Pending {
            const LookupTreeNode* node;
            int32_t parent; // -1 for the root
            int side;
        };
        std::vector<Pending> stack{Pending{root, -1, 0}};
        while (!stack.empty()) {
            const Pending p = stack.back();
            stack.pop_back();
            const int32_t index = add(*p.node);
            if (p.parent >= 0)
                nodes[static_cast<size_t>(p.parent)].child[p.side] = index;
            // Right first on the stack, so the left subtree follows its parent.
            if (!p.node->rightIsSample())
                stack.push_back(
                    Pending{static_cast<const LookupTreeNode*>(p.node->right), index, 1});
            if (!p.node->leftIsSample())
                stack.push_back(
                    Pending{static_cast<const LookupTreeNode*>(p.node->left), index, 0});
        }
    }
};

// Subtrees a thread lays out at a time.
const size_t kPartsPerThread = 8;
// Samples that make another thread worth starting for the layout.
const size_t kLayoutChunk = 1 << 14;

// A subtree still to be laid out, and the link of the laid-out node that will
// point at it.
struct PendingSubtree {
    const LookupTreeNode* node;
    int32_t parent; // -1 for the root
    int side;
};

class SearchTree {
public:
    // The levels near the root are laid out first, breadth first; the subtrees
    // below them in parallel, each depth first, then joined. Which index a node
    // or candidate gets changes no search: the links are the tree's.
    SearchTree(const LookupTree& tree, unsigned threads) : depth_(tree.depth) {
        SearchPart top;
        if (tree.rootIsSample) {
            top.leaf(tree.root);
            adopt(std::move(top));
            return;
        }
        if (threads == 0)
            threads = parallelThreadsFor(static_cast<size_t>(tree.samples), kLayoutChunk);
        const std::vector<PendingSubtree> below =
            layOutTopLevels(static_cast<const LookupTreeNode*>(tree.root), threads, top);
        if (below.size() == 1 && below[0].parent < 0) {
            // One thread: the whole tree depth first.
            top.addSubtree(below[0].node);
            adopt(std::move(top));
            return;
        }
        std::vector<SearchPart> parts = layOutSubtrees(below, threads);
        join(top, below, parts, threads);
    }

    bool empty() const { return candidateCount_ == 0; }
    bool hasNodes() const { return nodeCount_ != 0; }
    const SearchNode& node(int32_t i) const { return nodes_[static_cast<size_t>(i)]; }
    const NeighbourCandidate& candidate(int32_t i) const {
        return candidates_[static_cast<size_t>(i)];
    }
    size_t size() const { return candidateCount_; }
    IrradianceSample& owner(size_t i) const { return *owners_[i]; }
    int depth() const { return depth_; }

private:
    // Lays out the levels from the root breadth first into `top` until there are
    // enough subtrees below them to share among the threads (none with one
    // thread); answers those subtrees, or the root alone.
    static std::vector<PendingSubtree> layOutTopLevels(const LookupTreeNode* root, unsigned threads,
                                                       SearchPart& top) {
        std::vector<PendingSubtree> below{PendingSubtree{root, -1, 0}};
        const size_t enough = threads > 1 ? kPartsPerThread * threads : 1;
        while (below.size() < enough && !below.empty() && threads > 1) {
            std::vector<PendingSubtree> next;
            for (const PendingSubtree& p : below) {
                const int32_t index = top.add(*p.node);
                if (p.parent >= 0)
                    top.nodes[static_cast<size_t>(p.parent)].child[p.side] = index;
                if (!p.node->leftIsSample())
                    next.push_back(
                        PendingSubtree{static_cast<const LookupTreeNode*>(p.node->left), index, 0});
                if (!p.node->rightIsSample())
                    next.push_back(PendingSubtree{static_cast<const LookupTreeNode*>(p.node->right),
                                                  index, 1});
            }
            below.swap(next);
        }
        return below;
    }

    // Lays out each subtree depth first in a part of its own, the parts in
    // parallel.
    static std::vector<SearchPart> layOutSubtrees(const std::vector<PendingSubtree>& below,
                                                  unsigned threads) {
        std::vector<SearchPart> parts(below.size());
        parallelFor(
            below.size(), 1,
            [&] {
                return [&](size_t first, size_t last) {
                    for (size_t i = first; i < last; ++i)
                        parts[i].addSubtree(below[i].node);
                };
            },
            threads);
        return parts;
    }

    // Joins the top levels and the parts after them into one layout, linking the
    // top levels to the parts' roots and shifting the parts' own links; each part
    // is copied (and freed) in parallel.
    void join(SearchPart& top, const std::vector<PendingSubtree>& below,
              std::vector<SearchPart>& parts, unsigned threads) {
        // Where each part goes, and the links from the top levels to the parts'
        // roots.
        std::vector<size_t> nodeAt(parts.size() + 1, top.nodes.size());
        std::vector<size_t> candidateAt(parts.size() + 1, top.candidates.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            nodeAt[i + 1] = nodeAt[i] + parts[i].nodes.size();
            candidateAt[i + 1] = candidateAt[i] + parts[i].candidates.size();
            top.nodes[static_cast<size_t>(below[i].parent)].child[below[i].side] =
                static_cast<int32_t>(nodeAt[i]);
        }
        nodeCount_ = nodeAt.back();
        candidateCount_ = candidateAt.back();
        // Left uninitialised: the threads that fill them touch their pages first.
        joinedNodes_.reset(new SearchNode[nodeCount_]);
        joinedCandidates_.reset(new NeighbourCandidate[candidateCount_]);
        joinedOwners_.reset(new IrradianceSample*[candidateCount_]);
        nodes_ = joinedNodes_.get();
        candidates_ = joinedCandidates_.get();
        owners_ = joinedOwners_.get();
        std::copy(top.nodes.begin(), top.nodes.end(), nodes_);
        std::copy(top.candidates.begin(), top.candidates.end(), candidates_);
        std::copy(top.owners.begin(), top.owners.end(), owners_);
        parallelFor(
            parts.size(), 1,
            [&] {
                return [&](size_t first, size_t last) {
                    for (size_t i = first; i < last; ++i) {
                        const auto nodeShift = static_cast<int32_t>(nodeAt[i]);
                        const auto candidateShift = static_cast<int32_t>(candidateAt[i]);
                        SearchNode* to = nodes_ + nodeAt[i];
                        for (const SearchNode& from : parts[i].nodes) {
                            *to = from;
                            for (int32_t& c : to->child) {
                                if (c >= 0)
                                    c += nodeShift;
                                else if (c != kNoChild)
                                    c = ~(~c + candidateShift);
                            }
                            ++to;
                        }
                        std::copy(parts[i].candidates.begin(), parts[i].candidates.end(),
                                  candidates_ + candidateAt[i]);
                        std::copy(parts[i].owners.begin(), parts[i].owners.end(),
                                  owners_ + candidateAt[i]);
                        parts[i] = SearchPart();
                    }
                };
            },
            threads);
    }

    void adopt(SearchPart&& part) {
        whole_ = std::move(part);
        nodeCount_ = whole_.nodes.size();
        candidateCount_ = whole_.candidates.size();
        nodes_ = whole_.nodes.data();
        candidates_ = whole_.candidates.data();
        owners_ = whole_.owners.data();
    }

    // One of the two holds the layout: the whole tree laid out at once, or the
    // joined parts.
    SearchPart whole_;
    std::unique_ptr<SearchNode[]> joinedNodes_;
    std::unique_ptr<NeighbourCandidate[]> joinedCandidates_;
    std::unique_ptr<IrradianceSample*[]> joinedOwners_;
    SearchNode* nodes_ = nullptr;
    NeighbourCandidate* candidates_ = nullptr;
    IrradianceSample** owners_ = nullptr;
    size_t nodeCount_ = 0;
    size_t candidateCount_ = 0;
    int depth_;
};

bool overlaps(const SearchNode& node, const float* box) {
    for (int a = 0; a < 3; ++a) {
        if (!(node.lo[a] <= box[3 + a] && node.hi[a] >= box[a]))
            return false;
    }
    return true;
}

// The one walk of both passes: from the root, nearer child first (the right
// child is the nearer when p lies at or beyond the split). visitor.candidate(c)
// is called for each candidate reached; visitor.skips(node) answers whether a
// node's subtree can be left out. `stack` is the caller's, so its memory is
// reused from query to query.
template <class Visitor>
void walkNearerFirst(const SearchTree& tree, const float p[3], std::vector<int32_t>& stack,
                     Visitor& visitor) {
    stack.clear();
    stack.push_back(0);
    while (!stack.empty()) {
        const int32_t e = stack.back();
        stack.pop_back();
        if (e == kNoChild)
            continue;
        if (e < 0) {
            visitor.candidate(tree.candidate(~e));
            continue;
        }
        const SearchNode& node = tree.node(e);
        if (visitor.skips(node))
            continue;
        // The farther child is pushed first, so the nearer is visited first.
        const bool rightNearer = p[node.axis] >= node.split;
        stack.push_back(node.child[rightNearer ? 0 : 1]);
        stack.push_back(node.child[rightNearer ? 1 : 0]);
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

NeighbourFilter filterFor(const NeighbourCandidate& q, const NeighbourPassSetup& setup,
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

// A max-heap of at most `capacity` measures. Whether it is full decides the
// bounds, so the capacity stays as asked even beyond the number of samples;
// only the memory set aside up front is limited to what the samples can fill.
class BoundedHeap {
public:
    void reset(size_t capacity, size_t samples) {
        capacity_ = capacity;
        items_.clear();
        items_.reserve(std::min(capacity, samples));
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

NeighbourCandidate NeighbourCandidate::of(const IrradianceSample& s) {
    NeighbourCandidate c;
    std::memcpy(c.position, s.position, sizeof c.position);
    std::memcpy(c.normal, s.normal, sizeof c.normal);
    c.level = s.level;
    c.group = s.group;
    c.directionCode[0] = s.directionCode[0];
    c.directionCode[1] = s.directionCode[1];
    return c;
}

bool NeighbourFilter::accepts(const NeighbourCandidate& c) const {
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

namespace {

// Mode 3 for one sample.
void nearestRadius(const SearchTree& tree, const NeighbourPassSetup& setup, size_t k, size_t qi,
                   BoundedHeap& heap, std::vector<int32_t>& stack) {
    const NeighbourCandidate& q = tree.candidate(static_cast<int32_t>(qi));
    const NeighbourFilter filter = filterFor(q, setup, -2.0f);
    const float* clip = nullptr;
    if (setup.useGroups && q.group >= 0 && q.group < setup.groupCount)
        clip = setup.groupBoxes + 6 * q.group;
    const float* p = q.position;
    heap.reset(k, k);
    struct Nearest {
        const NeighbourFilter& filter;
        const float* clip;
        const float* p;
        BoundedHeap& heap;
        float bound = kNoBound;

        void candidate(const NeighbourCandidate& c) {
            if (!filter.accepts(c))
                return;
            const float d = distanceSquared(c.position, p);
            if (!(d < bound))
                return;
            heap.insert(d);
            if (heap.full())
                bound = heap.largest();
        }
        bool skips(const SearchNode& node) const {
            // Nothing at or beyond the bound can be taken.
            return (clip && !overlaps(node, clip)) || boxDistanceSquared(node, p) >= bound;
        }
    } visitor{filter, clip, p, heap};
    walkNearerFirst(tree, p, stack, visitor);
    const size_t n = heap.size();
    if (n == 0)
        return;
    // The heap's top is the largest squared distance kept.
    tree.owner(qi).radius = std::sqrt(heap.largest() / static_cast<float>(n));
}

} // namespace

void nearestNeighbourRadii(const NeighbourPassSetup& setup) {
    if (setup.neighbourCount < 1 || !setup.tree || !setup.tree->root)
        return;
    const SearchTree tree(*setup.tree, setup.threads);
    if (!tree.hasNodes())
        return;
    // More neighbours than samples can never be held: once all are, nothing is
    // left to take.
    const size_t k = std::min<size_t>(static_cast<size_t>(setup.neighbourCount), tree.size());
    // Searches read no radius, so each sample's may be written as soon as it is
    // found.
    auto makeWorker = [&tree, &setup, k] {
        return [&tree, &setup, k, heap = BoundedHeap(),
                stack = std::vector<int32_t>()](size_t first, size_t last) mutable {
            stack.reserve(static_cast<size_t>(tree.depth()) + 2);
            for (size_t qi = first; qi < last; ++qi)
                nearestRadius(tree, setup, k, qi, heap, stack);
        };
    };
    SharedHold hold(setup.lock);
    parallelFor(tree.size(), kQueryChunk, makeWorker, setup.threads);
}

namespace {

const float kTangentSeed1[3] = {0.643782f, 0.98432f, 0.324632f};
const float kTangentSeed2[3] = {0.432902f, 0.43223f, 0.908953f};

int quadrantOf(const float o[3], const float t1[3], const float t2[3]) {
    return (dot(o, t1) < 0.0f ? 1 : 0) + (dot(o, t2) < 0.0f ? 2 : 0);
}

// Bit j set when quadrant j can hold a point of the box: o.t1 and o.t2 each of
// the quadrant's sign at some corner.
unsigned reachableQuadrants(const SearchNode& node, const float p[3], const float t1[3],
                            const float t2[3]) {
    bool t1Negative = false;
    bool t1NonNegative = false;
    bool t2Negative = false;
    bool t2NonNegative = false;
    for (int corner = 0; corner < 8; ++corner) {
        const float o[3] = {((corner & 1) ? node.hi[0] : node.lo[0]) - p[0],
                            ((corner & 2) ? node.hi[1] : node.lo[1]) - p[1],
                            ((corner & 4) ? node.hi[2] : node.lo[2]) - p[2]};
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

namespace {

// Mode 2 for one sample.
void quadrantRadius(const SearchTree& tree, const NeighbourPassSetup& setup, size_t m, size_t qi,
                    std::array<BoundedHeap, 4>& heaps, std::vector<int32_t>& stack) {
    const float factor = static_cast<float>(setup.interpolationSamples);
    const NeighbourCandidate& q = tree.candidate(static_cast<int32_t>(qi));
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
    for (auto& h : heaps)
        h.reset(m, tree.size());
    struct Quadrants {
        const NeighbourFilter& filter;
        const float* p;
        const float* N;
        const float* t1;
        const float* t2;
        std::array<BoundedHeap, 4>& heaps;
        float bound[4] = {kNoBound, kNoBound, kNoBound, kNoBound};

        void candidate(const NeighbourCandidate& c) {
            if (!filter.accepts(c))
                return;
            const float o[3] = {c.position[0] - p[0], c.position[1] - p[1], c.position[2] - p[2]};
            const int j = quadrantOf(o, t1, t2);
            const float s = dot(o, N);
            const float v[3] = {o[0] + N[0] * s, o[1] + N[1] * s, o[2] + N[2] * s};
            const float measure = dot(v, v);
            if (!(measure < bound[j]))
                return;
            BoundedHeap& heap = heaps[size_t(j)];
            heap.insert(measure);
            if (heap.full()) {
                const float M = std::min(bound[j], heap.largest());
                bound[j] = M;
                for (int i = 0; i < 4; ++i) {
                    if (i != j)
                        bound[i] = std::min(bound[i], 5.0f * M);
                }
            }
        }
        // A candidate's measure is at least its squared distance, which is at least
        // the box's: at or beyond the largest bound of the quadrants the box
        // reaches, nothing below can enter a heap. Every box reaches some quadrant,
        // so only a distance between the smallest and the largest bound needs the
        // quadrants.
        bool skips(const SearchNode& node) const {
            const float distance = boxDistanceSquared(node, p);
            const float lowest =
                std::min(std::min(bound[0], bound[1]), std::min(bound[2], bound[3]));
            const float highest =
                std::max(std::max(bound[0], bound[1]), std::max(bound[2], bound[3]));
            if (distance >= highest)
                return true;
            if (distance < lowest)
                return false;
            const unsigned reach = reachableQuadrants(node, p, t1, t2);
            float limit = 0.0f;
            for (int j = 0; j < 4; ++j) {
                if ((reach & (1u << j)) && bound[j] > limit)
                    limit = bound[j];
            }
            return distance >= limit;
        }
    } visitor{filter, p, N, t1, t2, heaps};
    walkNearerFirst(tree, p, stack, visitor);
    const float* bound = visitor.bound;
    size_t n = 0;
    float D = bound[0];
    for (int j = 0; j < 4; ++j) {
        n += heaps[j].size();
        if (bound[j] > D)
            D = bound[j];
    }
    if (n == 0)
        return;
    tree.owner(qi).radius = factor * D / static_cast<float>(n);
}

} // namespace

void quadrantNeighbourRadii(const NeighbourPassSetup& setup) {
    if (setup.neighbourCount < 1 || !setup.tree || !setup.tree->root)
        return;
    const SearchTree tree(*setup.tree, setup.threads);
    if (!tree.hasNodes())
        return;
    // neighbourCount rounded up to a multiple of 4, a quarter of it in each
    // quadrant. Not limited by the number of samples: a heap that holds every
    // sample of its quadrant is full only when the quadrant's share says so, and
    // a full heap tightens the bounds.
    const size_t m = (static_cast<size_t>(setup.neighbourCount) + 3) / 4;
    auto makeWorker = [&tree, &setup, m] {
        return [&tree, &setup, m, heaps = std::array<BoundedHeap, 4>(),
                stack = std::vector<int32_t>()](size_t first, size_t last) mutable {
            stack.reserve(static_cast<size_t>(tree.depth()) + 2);
            for (size_t qi = first; qi < last; ++qi)
                quadrantRadius(tree, setup, m, qi, heaps, stack);
        };
    };
    SharedHold hold(setup.lock);
    parallelFor(tree.size(), kQueryChunk, makeWorker, setup.threads);
}
